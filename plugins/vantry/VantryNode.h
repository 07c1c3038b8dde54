#pragma once

#include <climits>
#include <cmath>
#include <memory>

#include "host/ColorLut.h"
#include "host/Files.h"
#include "host/FXNode.h"

class QvIContext;
class VantryFormats;
namespace vantry {
struct Geometry;
}

// The reframing effect node: crops input 0, scales it with a chosen mode and
// filter, centres it on the node's own output format, keeps a blanking window
// of it over a background (input 1, or black) and can pass it through an
// output LUT.
class FXVantryNode : public FXNode {
public:
    static constexpr const char* type_id = "00000000-0000-0000-0000-000000000002";
    static constexpr const char* display_name = "Vantry";
    static constexpr int node_kind = 6;

    FXVantryNode();
    ~FXVantryNode() override;

    const char* get_display_name() override;
    int get_node_kind() override;
    void get_input_info(int& a, int& b) override;
    void notify_input_changed(int input) override;
    void notify_output_changed() override;
    int process_frame(double time, _image_str** inputs, _image_str* output) override;
    bool setup_controls(CWidget* parent, int tabs) override;
    bool notify_control_changed(CWidget* control, int kind, double value) override;
    void context_select() override;
    void context_deselect() override;
    bool draw_overlay() override;
    bool redraw_overlay() override;
    bool overlay_event(int event, double x, double y) override;

    // Sets "scaleX", "scaleY" and the crop from the scale mode.
    void apply_scale_mode();
    // Sets the scale mode that "scaleX" and "scaleY" amount to.
    void derive_scale_mode();
    // Prepares the node LUT for an output LUT kind.
    void load_lut(int kind);

private:
    enum ControlId {
        format_option,
        format_name,
        format_width,
        format_height,
        format_aspect,
        format_aspect_scale,
        add_format,
        delete_format,
        scale_mode,
        scale_x,
        scale_y,
        scale_filter,
        crop_left,
        crop_bottom,
        crop_width,
        crop_height,
        blanking_left,
        blanking_bottom,
        blanking_width,
        blanking_height,
        lut_option,
        lut_filename,
        load_button,
        control_count
    };

    // A window of an image: left, bottom, width and height, origin bottom-left.
    struct Window {
        int left;
        int bottom;
        int width;
        int height;
    };

    struct Size {
        int width;
        int height;
    };

    using Handler = bool (FXVantryNode::*)(CWidget* control, int kind, double value);
    struct Dispatch {
        ControlId control;
        Handler handler;
    };
    static const Dispatch dispatch_table[];

    struct Frame;

    void create_controls(int width, int height);
    CNumeric& number(ControlId id) const { return *static_cast<CNumeric*>(controls_[id]); }
    COption& choice(ControlId id) const { return *static_cast<COption*>(controls_[id]); }
    CText& text(ControlId id) const { return *static_cast<CText*>(controls_[id]); }
    // The value of a numeric control truncated toward zero.
    int whole(ControlId id) const { return whole_number(number(id).value); }
    static int whole_number(double value) {
        if (!(value > double(INT_MIN) && value < double(INT_MAX))) {
            return value >= double(INT_MAX) ? INT_MAX : value <= double(INT_MIN) ? INT_MIN : 0;
        }
        return int(value);
    }
    Size output_size();
    // The size of input 0; false when nothing (or an empty picture) is connected.
    bool input_size(Size& size) const;
    Window window(ControlId first) const;
    void set_window(ControlId first, const Window& window);
    bool base(CWidget* control, int kind, double value) {
        return FXNode::notify_control_changed(control, kind, value);
    }

    // Sizes and pixel aspects of input 0 and the output; false without an input.
    bool geometry(vantry::Geometry& geometry);
    void update_limits();
    void set_window_limits(ControlId first, const Size& picture);
    void sync_aspect(double aspect);
    bool formats_file_path();

    // Control handlers; each answers what notify_control_changed answers.
    bool on_format(CWidget* control, int kind, double value);
    bool on_done(CWidget* control, int kind, double value);
    bool on_size(CWidget* control, int kind, double value);
    bool on_aspect(CWidget* control, int kind, double value);
    bool on_aspect_scale(CWidget* control, int kind, double value);
    bool on_add_format(CWidget* control, int kind, double value);
    bool on_delete_format(CWidget* control, int kind, double value);
    bool on_window_edge(CWidget* control, int kind, double value);
    bool on_scale_mode(CWidget* control, int kind, double value);
    bool on_scale_factor(CWidget* control, int kind, double value);
    bool on_load(CWidget* control, int kind, double value);
    bool on_lut_filename(CWidget* control, int kind, double value);
    bool on_lut(CWidget* control, int kind, double value);
    bool on_scale_filter(CWidget* control, int kind, double value);

    // Target formats.
    void save_formats(const VantryFormats& formats);
    void select_format();
    void select_matching_format();

    // Steps of process_frame.
    void fill_background(Frame& frame, _image_str* image);
    void scale_into_target(Frame& frame);

    CWidget* controls_[control_count] = {};
    QvIContext* context_ = nullptr;
    bool overlay_active_ = false;
    bool uniform_lock_ = false;
    Size input_size_cache_{0, 0};
    double scale_min_[2] = {0.001, 0.001};
    char formats_path_[FILE_PATH_MAX] = "";
    // This node is counted among the format list's users.
    bool uses_formats_ = false;
    std::unique_ptr<qv3DLut> lut_;
    int lut_kind_ = 0;
    bool lut_applied_ = false;
};
