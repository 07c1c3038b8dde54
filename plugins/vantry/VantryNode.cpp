/*
 * Builds the reframing node's controls and reacts to their changes. The constructor joins or
 * creates the shared formats list, counting users so the last node destroys it. It then creates
 * the controls, feeding the format names into the "fmt" option. notify_control_changed routes each
 * control change through dispatch_table to a handler. The handlers keep the crop and blanking
 * windows inside their pictures, keep the size, aspect and scale controls consistent, and flag
 * frames for redrawing. process_frame reads these same controls and shares input_size_cache_ and
 * lut_kind_ with them.
 */
#include "vantry/VantryNode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "vantry/VantryFormats.h"
#include "host/Aspect.h"
#include "host/ColorLut.h"
#include "host/Controls.h"
#include "host/Image.h"
#include "host/Messages.h"

namespace {

// Used when the shared list does not exist or cannot produce its option text.
constexpr const char* fallback_format_items = "Film,HD,1K-Film,PAL,NTSC,Custom";
constexpr const char* scale_mode_items =
    "No scaling, Scale Uniform, Scale fit-X, Scale fit-Y, Scale to fit, Custom";
constexpr const char* filter_items =
    "Cubic,Sinc,Lanczos,Triangle,Box,Gaussian,Mitchell,Quadric,B-Spline";
constexpr const char* lut_items = "None, Log. to Lin., Custom";

// Host control flags the node sets; their meaning is the host's.
constexpr unsigned aspect_scale_flag = 0x80000;
constexpr unsigned file_name_flag = 0x400000;

// Kinds of change passed to notify_control_changed. kind_by_node marks changes the node makes
// itself.
constexpr int kind_preview = 1;
constexpr int kind_committed = 3;
constexpr int kind_by_node = 8;

}  // namespace

// The crop cache and the formats list are set up before create_controls, because the "fmt" option
// takes its items from the list. Only the node that creates the list reads the formats file.
FXVantryNode::FXVantryNode() {
    std::strncpy(node_type_id, type_id, sizeof node_type_id - 1);
    set_name(display_name);
    overlay_active_ = false;
    context_ = img_create_context(display_name);
    int width = 0;
    int height = 0;
    get_size(width, height);
    // Until an input is seen, the crop refers to a picture of the node's size,
    // as the crop controls' first values do.
    input_size_cache_ = {width, height};
    Label("Select format:", "");
    if (VantryFormats::instance) {
        ++VantryFormats::users;
        uses_formats_ = true;
    } else {
        VantryFormats::instance.reset(new (std::nothrow) VantryFormats);
        if (VantryFormats::instance) {
            VantryFormats::users = 1;
            uses_formats_ = true;
            if (formats_file_path()) {
                VantryFormats::instance->read_file(formats_path_);
            }
        }
    }
    create_controls(width, height);
    uniform_lock_ = false;
}

// Only a node that was counted as a user decrements the count, and the list is deleted when the
// count reaches zero.
FXVantryNode::~FXVantryNode() {
    if (uses_formats_ && --VantryFormats::users == 0) {
        VantryFormats::instance.reset();
    }
    img_destroy_context(context_);
}

// Crop and blanking controls start as the whole picture of the node's size. update_limits later
// widens the scale maximum, for example 65535 / 1920 × 100 ≈ 3413% for a 1920-wide input, which
// reaches 6,553,500% for a 1-pixel input.
void FXVantryNode::create_controls(int width, int height) {
    const char* format_items =
        VantryFormats::instance ? VantryFormats::instance->option_list() : nullptr;
    controls_[format_option] =
        Option("fmt", "Format: %s", format_items ? format_items : fallback_format_items, 0);
    controls_[format_name] = Text("fmtName", "", "format_name");
    controls_[format_width] =
        Numeric("fmtWidth", "Width", width, 1, 16384, 1, false, NUMERIC_NORMAL);
    controls_[format_height] =
        Numeric("fmtHeight", "Height", height, 1, 16384, 1, false, NUMERIC_NORMAL);
    NextRow();
    controls_[format_aspect] = Option("fmtAspect", "Aspect %s",
                                      ImgAspects::get_img_aspect_instance()->get_aspect_list(), 0);
    CNumeric* aspect_scale =
        Numeric("fmtAspectScale", "Scale", 1.0, 0.1, 4.0, 0.0001, false, NUMERIC_NORMAL);
    aspect_scale->flags |= aspect_scale_flag;
    aspect_scale->extra_setting = 1.0;
    controls_[format_aspect_scale] = aspect_scale;
    controls_[add_format] = Action("Add format", "");
    controls_[delete_format] = Action("Delete format", "");

    NextRow();
    Label("Scale", "");
    controls_[scale_mode] = Option("scale", "%s", scale_mode_items, 2);
    controls_[scale_x] =
        Numeric("scaleX", "Scale X", 100, 0.001, 3200, 0.0001, true, NUMERIC_NORMAL);
    controls_[scale_y] =
        Numeric("scaleY", "Scale Y", 100, 0.001, 3200, 0.0001, true, NUMERIC_NORMAL);
    controls_[scale_filter] = Option("scaleFilter", "Filter: %s", filter_items, 3);

    NextRow();
    Label("Crop Input", "");
    add_group("Crop Input");
    controls_[crop_left] = Numeric("cropLeft", "Left", 0, 0, 16383, 1, true, NUMERIC_NORMAL);
    controls_[crop_bottom] = Numeric("cropBottom", "Bottom", 0, 0, 16383, 1, true, NUMERIC_NORMAL);
    controls_[crop_width] = Numeric("cropWidth", "Width", width, 1, 16384, 1, true, NUMERIC_NORMAL);
    controls_[crop_height] =
        Numeric("cropHeight", "Height", height, 1, 16384, 1, true, NUMERIC_NORMAL);

    leave_group();
    NextRow();
    Label("Blanking", "");
    add_group("Blanking");
    controls_[blanking_left] =
        Numeric("blankingLeft", "Left", 0, 0, 16383, 1, true, NUMERIC_NORMAL);
    controls_[blanking_bottom] =
        Numeric("blankingBottom", "Bottom", 0, 0, 16383, 1, true, NUMERIC_NORMAL);
    controls_[blanking_width] =
        Numeric("blankingWidth", "Width", width, 1, 16384, 1, true, NUMERIC_NORMAL);
    controls_[blanking_height] =
        Numeric("blankingHeight", "Height", height, 1, 16384, 1, true, NUMERIC_NORMAL);

    leave_group();
    NextRow();
    Label("Output LUT", "");
    controls_[lut_option] = Option("lut", "%s", lut_items, 0);
    CText* file_name = Text("lutFilename", "", "");
    file_name->disable();
    file_name->flags |= file_name_flag;
    controls_[lut_filename] = file_name;
    controls_[load_button] = Action("Load", "");
    // Without 3D LUT support, the LUT cannot be chosen or loaded.
    if (!qv3DLut::Supported) {
        controls_[lut_option]->disable();
        controls_[load_button]->disable();
    }
}

const char* FXVantryNode::get_display_name() {
    return display_name;
}
int FXVantryNode::get_node_kind() {
    return node_kind;
}

void FXVantryNode::get_input_info(int& a, int& b) {
    a = 1;
    b = 2;
}

FXVantryNode::Size FXVantryNode::output_size() {
    Size size{0, 0};
    get_size(size.width, size.height);
    return size;
}

// Fails, leaving `size` untouched, when there is no input 0 or it reports a non-positive side.
bool FXVantryNode::input_size(Size& size) const {
    FXNode* input = get_input(0);
    if (!input) {
        return false;
    }
    Size found{0, 0};
    input->get_size(found.width, found.height);
    if (found.width <= 0 || found.height <= 0) {
        return false;
    }
    size = found;
    return true;
}

// Reads four consecutive control ids starting at `first`, so each window's ids must run left,
// bottom, width, height.
FXVantryNode::Window FXVantryNode::window(ControlId first) const {
    return {whole(ControlId(first)), whole(ControlId(first + 1)), whole(ControlId(first + 2)),
            whole(ControlId(first + 3))};
}

void FXVantryNode::set_window(ControlId first, const Window& window) {
    number(first) = window.left;
    number(ControlId(first + 1)) = window.bottom;
    number(ControlId(first + 2)) = window.width;
    number(ControlId(first + 3)) = window.height;
}

// The crop limits, scale limits and cached input size change only when an input size is known. The
// blanking limits always follow the output.
void FXVantryNode::update_limits() {
    Size in{0, 0};
    if (input_size(in)) {
        input_size_cache_ = in;
        set_window_limits(crop_left, in);
        number(scale_x).set_limits(scale_min_[0], std::max(100.0, 65535.0 / in.width * 100),
                                   scale_min_[0]);
        number(scale_y).set_limits(scale_min_[1], std::max(100.0, 65535.0 / in.height * 100),
                                   scale_min_[1]);
    }
    set_window_limits(blanking_left, output_size());
}

// A window lies within the picture; its extent starts out as the whole picture.
void FXVantryNode::set_window_limits(ControlId first, const Size& picture) {
    number(first).set_limits(0, picture.width - 1, 1);
    number(ControlId(first + 1)).set_limits(0, picture.height - 1, 1);
    CNumeric& width = number(ControlId(first + 2));
    width.set_limits(1, picture.width, 1);
    width.default_value = picture.width;
    CNumeric& height = number(ControlId(first + 3));
    height.set_limits(1, picture.height, 1);
    height.default_value = picture.height;
}

void FXVantryNode::sync_aspect(double aspect) {
    const Size out = output_size();
    ImgAspects::get_img_aspect_instance()->sync_aspect_controls(
        aspect, out.width, out.height, &choice(format_aspect), &number(format_aspect_scale));
}

bool FXVantryNode::formats_file_path() {
    return file_ensure_directory("Settings", "VantryFormats.cfg", formats_path_);
}

// On a new input 0, the crop is reset to the whole input. Only controls whose value actually
// changed are reported with kind_by_node, so unchanged controls cause no notifications.
void FXVantryNode::notify_input_changed(int input) {
    FXNode::notify_input_changed(input);
    if (input != 0) {
        return;
    }
    update_limits();
    Size in{0, 0};
    if (!input_size(in)) {
        return;
    }
    const ControlId crop[] = {crop_left, crop_bottom, crop_width, crop_height};
    const double whole_input[] = {0, 0, double(in.width), double(in.height)};
    for (int i = 0; i < 4; ++i) {
        CNumeric& control = number(crop[i]);
        const double before = control.value;
        control.set_value(whole_input[i]);
        if (control.value != before) {
            base(&control, kind_by_node, 0);
        }
    }
    set_ovl_update_pending();
}

// The shown size is captured before the controls are overwritten. The blanking window and scale
// mode are reset only when the output size really changed.
void FXVantryNode::notify_output_changed() {
    FXNode::notify_output_changed();
    const Size shown{whole(format_width), whole(format_height)};
    const Size out = output_size();
    set_window_limits(blanking_left, out);
    number(format_width) = out.width;
    number(format_height) = out.height;
    if (out.width != shown.width || out.height != shown.height) {
        set_window(blanking_left, {0, 0, out.width, out.height});
        apply_scale_mode();
        set_ovl_update_pending();
    }
}

// Narrows the LUT filename field to two default widget widths plus spacing, then places the Load
// button after it at half the original field width.
bool FXVantryNode::setup_controls(CWidget* parent, int tabs) {
    const bool result = FXNode::setup_controls(parent, tabs);
    const WidgetRect rect = controls_[lut_filename]->rect;
    const int split = rect.left + 2 * (Widget_default_size[0] + Widget_default_spacing[0]);
    controls_[lut_filename]->place(rect.left, rect.top, split, rect.bottom);
    controls_[load_button]->place(split, rect.top, split + (rect.right - rect.left) / 2,
                                  rect.bottom);
    return result;
}

// The matching format is selected before the size controls are written, and the limits are
// refreshed after the scale mode is derived.
void FXVantryNode::context_select() {
    const Size out = output_size();
    select_matching_format();
    number(format_width) = out.width;
    number(format_height) = out.height;
    derive_scale_mode();
    overlay_active_ = true;
    update_limits();
    FXNode::context_select();
}

// Dropping the LUT and setting lut_kind_ to 0 keep the two consistent: load_lut(0) is then a
// no-op, and any other kind loads again.
void FXVantryNode::context_deselect() {
    FXNode::context_deselect();
    overlay_active_ = false;
    lut_.reset();
    lut_kind_ = 0;
}

bool FXVantryNode::redraw_overlay() {
    return false;
}
bool FXVantryNode::overlay_event(int, double, double) {
    return false;
}

// Searched in order by notify_control_changed; the first entry whose control matches handles the
// change.
const FXVantryNode::Dispatch FXVantryNode::dispatch_table[] = {
    {format_option, &FXVantryNode::on_format},
    {format_name, &FXVantryNode::on_done},
    {format_width, &FXVantryNode::on_size},
    {format_height, &FXVantryNode::on_size},
    {format_aspect, &FXVantryNode::on_aspect},
    {format_aspect_scale, &FXVantryNode::on_aspect_scale},
    {add_format, &FXVantryNode::on_add_format},
    {delete_format, &FXVantryNode::on_delete_format},
    {crop_left, &FXVantryNode::on_window_edge},
    {crop_width, &FXVantryNode::on_window_edge},
    {crop_bottom, &FXVantryNode::on_window_edge},
    {crop_height, &FXVantryNode::on_window_edge},
    {blanking_left, &FXVantryNode::on_window_edge},
    {blanking_width, &FXVantryNode::on_window_edge},
    {blanking_bottom, &FXVantryNode::on_window_edge},
    {blanking_height, &FXVantryNode::on_window_edge},
    {scale_mode, &FXVantryNode::on_scale_mode},
    {scale_x, &FXVantryNode::on_scale_factor},
    {scale_y, &FXVantryNode::on_scale_factor},
    {load_button, &FXVantryNode::on_load},
    {lut_filename, &FXVantryNode::on_lut_filename},
    {lut_option, &FXVantryNode::on_lut},
    {scale_filter, &FXVantryNode::on_scale_filter},
};

// Preview changes skip the handlers. The Load button swallows them, so only a full change opens
// the browser.
bool FXVantryNode::notify_control_changed(CWidget* control, int kind, double value) {
    if (kind == kind_preview) {
        return control && control == controls_[load_button] ? true : base(control, kind, value);
    }
    for (const Dispatch& entry : dispatch_table) {
        if (control && control == controls_[entry.control]) {
            return (this->*entry.handler)(control, kind, value);
        }
    }
    return base(control, kind, value);
}

bool FXVantryNode::on_done(CWidget*, int, double) {
    return true;
}

// Written in the negated form, the check also rejects NaN. A rejected size is reset to the
// output's size and is not passed on. A valid new size resets blanking to the whole output and
// reapplies the scale mode.
bool FXVantryNode::on_size(CWidget* control, int kind, double value) {
    if (kind == kind_committed) {
        // A size the controls would not allow never reaches the node: the last good one stays.
        CNumeric& size = *static_cast<CNumeric*>(control);
        if (!(size.value >= 1 && size.value < 16384 + 1.0)) {
            const Size out = output_size();
            msgerror("Vantry: %s %g is not a size from 1 to 16384", size.get_label(), size.value);
            size = control == controls_[format_width] ? out.width : out.height;
            return true;
        }
        const Size wanted{whole(format_width), whole(format_height)};
        const Size out = output_size();
        if (wanted.width != out.width || wanted.height != out.height) {
            set_size(wanted.width, wanted.height);
            set_window(blanking_left, {0, 0, wanted.width, wanted.height});
            apply_scale_mode();
            select_matching_format();
        }
    }
    return base(control, kind, value);
}

// An aspect value near 0 means the choice has no fixed ratio, so the scale control's value is used
// and passed to set_aspect negated.
bool FXVantryNode::on_aspect(CWidget* control, int kind, double value) {
    const double aspect =
        ImgAspects::get_img_aspect_instance()->get_aspect_value(choice(format_aspect).index);
    if (std::fabs(aspect) < 1e-9) {
        const double scale = number(format_aspect_scale).value;
        set_aspect(-scale);
        sync_aspect(scale);
    } else {
        set_aspect(aspect);
        sync_aspect(aspect);
    }
    return base(control, kind, value);
}

bool FXVantryNode::on_aspect_scale(CWidget* control, int kind, double value) {
    if (kind == kind_committed) {
        const double scale = number(format_aspect_scale).value;
        set_aspect(-scale);
        sync_aspect(-scale);
    }
    return base(control, kind, value);
}

// A window edge that would leave the picture moves its partner: a start moves
// the extent, an extent moves the start.
bool FXVantryNode::on_window_edge(CWidget* control, int kind, double value) {
    struct Coupling {
        ControlId start;
        ControlId extent;
        bool crop;
        bool across;
    };
    static const Coupling couplings[] = {
        {crop_left, crop_width, true, true},
        {crop_bottom, crop_height, true, false},
        {blanking_left, blanking_width, false, true},
        {blanking_bottom, blanking_height, false, false},
    };
    const Size out = output_size();
    for (const Coupling& c : couplings) {
        if (control != controls_[c.start] && control != controls_[c.extent]) {
            continue;
        }
        const Size picture = c.crop ? input_size_cache_ : out;
        const int limit = c.across ? picture.width : picture.height;
        const int start = whole(c.start);
        const int extent = whole(c.extent);
        if (int64_t(start) + extent > limit) {
            if (control == controls_[c.start]) {
                number(c.extent) = double(int64_t(limit) - start);
            } else {
                number(c.start) = double(int64_t(limit) - extent);
            }
        }
    }
    return base(control, kind, value);
}

// Both scale controls are reported with the same kind, since the mode may have changed their
// values. All frames are then invalidated.
bool FXVantryNode::on_scale_mode(CWidget*, int kind, double value) {
    apply_scale_mode();
    base(controls_[scale_x], kind, value);
    base(controls_[scale_y], kind, value);
    invalidate_range(-1, -1);
    set_ovl_update_pending();
    return true;
}

// With the uniform lock on, the other factor takes the same value and is reported too. A committed
// change re-derives the scale mode from the factors.
bool FXVantryNode::on_scale_factor(CWidget* control, int kind, double value) {
    const ControlId other = control == controls_[scale_x] ? scale_y : scale_x;
    if (uniform_lock_) {
        number(other) = static_cast<CNumeric*>(control)->value;
        base(controls_[other], kind, value);
    }
    if (kind == kind_committed) {
        derive_scale_mode();
    }
    return base(control, kind, value);
}

bool FXVantryNode::on_load(CWidget*, int, double) {
    qvFileBrowser("Load Lookup Table", &text(lut_filename), true, qv3DLut::LutExtensions());
    return true;
}

// A non-empty name switches the option to "Custom". A kind of -1 differs from 2, so load_lut
// reloads the file at the next frame.
bool FXVantryNode::on_lut_filename(CWidget* control, int kind, double value) {
    const char* file = text(lut_filename).get_text(0);
    if (file && *file) {
        choice(lut_option) = 2;
        // A new file under "Custom" is loaded at the next frame.
        if (lut_kind_ == 2) {
            lut_kind_ = -1;
        }
    }
    return on_lut(control, kind, value);
}

bool FXVantryNode::on_lut(CWidget*, int, double) {
    invalidate_range(-1, -1);
    if (overlay_active_) {
        set_ovl_update_pending();
    }
    return true;
}

// Frames are redrawn only when the scale mode is not its first item, "No scaling".
bool FXVantryNode::on_scale_filter(CWidget*, int, double) {
    if (choice(scale_mode).index != 0) {
        invalidate_range(-1, -1);
    }
    return true;
}
