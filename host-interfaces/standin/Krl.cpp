/*
 * Implements the krl function tables that the host hands out by name, plus setters and record
 * readers for the host's side. get_interface returns one of four static tables of void* entries,
 * or null when the name is unknown or marked unavailable. The log, OpenGL, control and image
 * entries all work on one KrlHost behind its own mutex. Eye textures are counted on acquire and
 * release so that outstanding and unbalanced releases can be reported. prepare_render initialises
 * GLEW once for each current EGL context and sets up a projection measured in pixels.
 */
#include <GL/glew.h>

#include <EGL/egl.h>
#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

#include "standin/StandinKrl.h"

// The host's records behind the handles it deals out.
struct KrlImage {
    // Set by set_eye for the eyes, and by set_output_orientation for the output texture.
    uint8_t orientation;
};
struct KrlTexture {
    // GL texture name that texture_id returns.
    unsigned name;
    KrlImage image;
    // Acquires not yet released; release_texture never takes it below zero.
    int acquired;
};

namespace standin::krl {
namespace {

// Number of entries in log_table.
constexpr int log_size = 2;

struct KrlHost {
    std::mutex mutex;
    // Only names mapped to false are withheld; names not listed are served.
    std::map<std::string, bool> available;
    std::vector<std::string> requests;
    std::vector<LogLine> log;
    std::vector<Control> controls;
    // Counts queries by bool_value or option_value for an id that is missing or of the other kind.
    int unknown_queries = 0;
    bool has_eye[2] = {false, false};
    unsigned eye_flags[2] = {0, 0};
    KrlTexture eyes[2] = {};
    KrlTexture target = {};
    std::vector<EyeCall> acquires;
    std::vector<EyeCall> flag_queries;
    int releases = 0;
    // Releases of null, or of a texture with no outstanding acquire.
    int unbalanced = 0;
    // The EGL context GLEW was last initialised for; null forces initialisation on the next
    // prepare_render.
    void* glew_context = nullptr;
};

KrlHost& host() {
    static KrlHost state;
    return state;
}
using Lock = std::lock_guard<std::mutex>;

// Formats into a fixed 4096-byte buffer, so vsnprintf cuts longer lines; formatting happens before
// the lock is taken.
void record_line(bool heading, const char* format, va_list arguments) {
    char text[4096];
    std::vsnprintf(text, sizeof text, format, arguments);
    Lock lock(host().mutex);
    host().log.push_back({heading, text});
}

__attribute__((format(printf, 1, 2))) void log_message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    record_line(false, format, arguments);
    va_end(arguments);
}

__attribute__((format(printf, 1, 2))) void log_heading(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    record_line(true, format, arguments);
    va_end(arguments);
}

// Every call is recorded, even one that fails. Returns the host's own record for the eye, so
// repeated acquires get the same pointer and raise its count.
KrlTexture* acquire_eye_texture(int eye, double time, int kind) {
    Lock lock(host().mutex);
    host().acquires.push_back({eye, time, kind});
    if (eye < 0 || eye > 1 || !host().has_eye[eye]) {
        return nullptr;
    }
    ++host().eyes[eye].acquired;
    return &host().eyes[eye];
}

// Every call counts as a release; null or a release beyond the acquires counts as unbalanced
// instead of changing any texture.
void release_texture(KrlTexture* texture) {
    Lock lock(host().mutex);
    ++host().releases;
    if (!texture || texture->acquired <= 0) {
        ++host().unbalanced;
        return;
    }
    --texture->acquired;
}

// Records the query; an eye out of range or not set gives 0.
unsigned eye_flags(int eye, double time, int kind) {
    Lock lock(host().mutex);
    host().flag_queries.push_back({eye, time, kind});
    return eye >= 0 && eye <= 1 && host().has_eye[eye] ? host().eye_flags[eye] : 0;
}

KrlImage* texture_image(KrlTexture* texture) {
    return texture ? &texture->image : nullptr;
}

unsigned texture_id(KrlTexture* texture) {
    return texture ? texture->name : 0;
}

// Ids are 1-based positions in controls, so the first control made gets 1, and ids restart only
// after reset.
int make_option(const char* name, const char* format, const char* items, int index) {
    Lock lock(host().mutex);
    const int id = int(host().controls.size()) + 1;
    host().controls.push_back({id, ControlKind::option, name ? name : "", format ? format : "",
                               items ? items : "", index, 0});
    return id;
}

int make_boolean(const char* name, const char* label, int value, int flag) {
    Lock lock(host().mutex);
    const int id = int(host().controls.size()) + 1;
    host().controls.push_back(
        {id, ControlKind::boolean, name ? name : "", label ? label : "", "", value, flag});
    return id;
}

// Caller must hold the host mutex; id 0 and ids past the end give null.
Control* find_control(int id) {
    auto& controls = host().controls;
    return id >= 1 && id <= int(controls.size()) ? &controls[size_t(id) - 1] : nullptr;
}

// A missing id or an option id reads as false and counts as an unknown query.
bool bool_value(int id) {
    Lock lock(host().mutex);
    const Control* control = find_control(id);
    if (!control || control->kind != ControlKind::boolean) {
        ++host().unknown_queries;
        return false;
    }
    return control->value != 0;
}

int option_value(int id) {
    Lock lock(host().mutex);
    const Control* control = find_control(id);
    if (!control || control->kind != ControlKind::option) {
        ++host().unknown_queries;
        return 0;
    }
    return control->value;
}

uint8_t image_orientation(KrlImage* image) {
    return image ? image->orientation : 0;
}

// Casts a function pointer to void* for the tables; a caller must cast it back to the exact
// signature before calling.
template <class Function>
void* entry(Function function) {
    return reinterpret_cast<void*>(function);
}

// Positions follow the order written here: log_message first, then log_heading.
void* log_table[log_size] = {entry(&log_message), entry(&log_heading)};
void* opengl_table[krl_opengl_v1::size] = {entry(&acquire_eye_texture), entry(&release_texture),
                                           entry(&eye_flags), entry(&texture_image),
                                           entry(&texture_id)};
// TableSetup fills these by named index during static initialisation; unset slots stay null.
void* ctrl_table[krl_ctrl::size] = {};
void* image_table[krl_image::size] = {};

// Its namespace-scope instance fills the control and image slots while this file is initialised.
struct TableSetup {
    TableSetup() {
        ctrl_table[krl_ctrl::option] = entry(&make_option);
        ctrl_table[krl_ctrl::boolean] = entry(&make_boolean);
        ctrl_table[krl_ctrl::bool_value] = entry(&bool_value);
        ctrl_table[krl_ctrl::option_value] = entry(&option_value);
        image_table[krl_image::orientation] = entry(&image_orientation);
    }
} table_setup;

}  // namespace

// Clears every record and both eyes, serves every table again and forgets the GLEW context, so the
// next prepare_render initialises GLEW afresh and control ids restart at 1.
void reset() {
    KrlHost& state = host();
    Lock lock(state.mutex);
    state.available.clear();
    state.requests.clear();
    state.log.clear();
    state.controls.clear();
    state.unknown_queries = 0;
    for (int eye = 0; eye < 2; ++eye) {
        state.has_eye[eye] = false;
        state.eye_flags[eye] = 0;
        state.eyes[eye] = {};
    }
    state.target = {};
    state.acquires.clear();
    state.flag_queries.clear();
    state.releases = 0;
    state.unbalanced = 0;
    state.glew_context = nullptr;
}

// Every request is recorded, a null name as the empty name. The lock is released before the name
// is matched, since the tables are static.
KrlTable get_interface(const char* name) {
    const std::string table = name ? name : "";
    {
        Lock lock(host().mutex);
        host().requests.push_back(table);
        auto found = host().available.find(table);
        if (found != host().available.end() && !found->second) {
            return nullptr;
        }
    }
    if (table == KRL_TABLE_LOG) {
        return log_table;
    }
    if (table == KRL_TABLE_OPENGL_V1) {
        return opengl_table;
    }
    if (table == KRL_TABLE_CTRL) {
        return ctrl_table;
    }
    if (table == KRL_TABLE_IMAGE) {
        return image_table;
    }
    return nullptr;
}

// Setting true serves the table again, as reset does.
void set_table_available(const std::string& name, bool available) {
    Lock lock(host().mutex);
    host().available[name] = available;
}

std::vector<std::string> interface_requests() {
    Lock lock(host().mutex);
    return host().requests;
}

std::vector<LogLine> log_lines() {
    Lock lock(host().mutex);
    return host().log;
}

std::vector<Control> controls() {
    Lock lock(host().mutex);
    return host().controls;
}

// Changes the value of a control of either kind; returns false only for an unknown id.
bool set_control_value(int id, int value) {
    Lock lock(host().mutex);
    Control* control = find_control(id);
    if (!control) {
        return false;
    }
    control->value = value;
    return true;
}

int unknown_control_queries() {
    Lock lock(host().mutex);
    return host().unknown_queries;
}

// Eyes out of range are ignored. The acquire count is kept, so outstanding acquires survive a
// change of texture.
void set_eye(int eye, const Eye& texture) {
    if (eye < 0 || eye > 1) {
        return;
    }
    Lock lock(host().mutex);
    host().has_eye[eye] = true;
    host().eye_flags[eye] = texture.flags;
    host().eyes[eye].name = texture.texture;
    host().eyes[eye].image.orientation = texture.orientation;
}

// Only hides the eye from acquire and flag queries; its texture record and count stay.
void remove_eye(int eye) {
    if (eye < 0 || eye > 1) {
        return;
    }
    Lock lock(host().mutex);
    host().has_eye[eye] = false;
}

// Pointer into the host state that lives as long as the process; reset zeroes what it points to.
KrlTexture* output() {
    return &host().target;
}

void set_output_orientation(uint8_t orientation) {
    Lock lock(host().mutex);
    host().target.image.orientation = orientation;
}

std::vector<EyeCall> acquire_calls() {
    Lock lock(host().mutex);
    return host().acquires;
}

std::vector<EyeCall> flag_calls() {
    Lock lock(host().mutex);
    return host().flag_queries;
}

int releases() {
    Lock lock(host().mutex);
    return host().releases;
}

int unbalanced_releases() {
    Lock lock(host().mutex);
    return host().unbalanced;
}

// Sum over both eyes; the output texture is not counted.
int outstanding_textures() {
    Lock lock(host().mutex);
    return host().eyes[0].acquired + host().eyes[1].acquired;
}

// Fails when there is no current EGL context or GLEW fails. With a positive size, it sets the
// viewport and an orthographic projection where one unit is one pixel and y grows upward from the
// bottom-left; a zero or negative size leaves GL state unchanged.
bool prepare_render(int width, int height) {
    void* context = eglGetCurrentContext();
    if (context == EGL_NO_CONTEXT) {
        return false;
    }
    {
        Lock lock(host().mutex);
        if (host().glew_context != context) {
            // glewInit runs under the host mutex; on success the context is recorded, so later
            // calls in that context skip initialisation.
            const GLenum loaded = glewInit();
            // GLEW of this platform answers GLEW_ERROR_NO_GLX_DISPLAY on EGL
            // after loading every entry point.
            if (loaded != GLEW_OK && loaded != GLEW_ERROR_NO_GLX_DISPLAY) {
                return false;
            }
            host().glew_context = context;
        }
    }
    if (width > 0 && height > 0) {
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    return true;
}

}  // namespace standin::krl
