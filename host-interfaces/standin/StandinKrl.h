#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Krl.h"
#include "host/NorvoApi.h"

// The stand-in output plug-in host: the four tables a plug-in asks for by
// name, the eye textures and the output it draws to, and what it recorded.
namespace standin::krl {

// Forgets every record and restores the defaults: all four tables answer, no
// eye textures, output orientation 0. standin::reset() calls it too.
NORVO_API void reset();

// The host function every context carries as get_interface.
NORVO_API KrlTable get_interface(const char* name);
// A table that is not available answers null.
NORVO_API void set_table_available(const std::string& name, bool available);
// The names get_interface was asked for, in order.
NORVO_API std::vector<std::string> interface_requests();

// Lines printed through the "Log" table.
struct LogLine {
    bool heading;
    std::string text;
};
NORVO_API std::vector<LogLine> log_lines();

// Controls made through the "Ctrl" table, in creation order.
enum class ControlKind { option, boolean };
struct Control {
    int id;
    ControlKind kind;
    std::string name;
    // The option's format or the check box's label.
    std::string format;
    std::string items;
    int value;
    int flag;
};
NORVO_API std::vector<Control> controls();
// Sets a control's value as the user does; false for an unknown id.
NORVO_API bool set_control_value(int id, int value);
// Value queries for ids the host never gave out.
NORVO_API int unknown_control_queries();

// An eye texture the test made: its GL name, the orientation of its image and
// the flags eye_flags answers.
struct Eye {
    unsigned texture;
    uint8_t orientation;
    unsigned flags;
};
constexpr int left_eye = 0;
constexpr int right_eye = 1;
NORVO_API void set_eye(int eye, const Eye& texture);
// acquire_eye_texture answers null for the eye.
NORVO_API void remove_eye(int eye);

// The drawing target of render requests and the orientation of its image.
NORVO_API KrlTexture* output();
NORVO_API void set_output_orientation(uint8_t orientation);

struct EyeCall {
    int eye;
    double time;
    int kind;
};
NORVO_API std::vector<EyeCall> acquire_calls();
NORVO_API std::vector<EyeCall> flag_calls();
NORVO_API int releases();
// Releases of a handle that was not acquired (or released already).
NORVO_API int unbalanced_releases();
// Eye textures acquired and not yet released.
NORVO_API int outstanding_textures();

// What the host does before it asks for a frame: GLEW initialised once for the
// current context, the viewport and an orthographic projection in pixels over
// a width x height target. False without a usable current context.
NORVO_API bool prepare_render(int width, int height);

}  // namespace standin::krl
