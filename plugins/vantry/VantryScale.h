#pragma once

// The arithmetic of the reframing node's scale modes, free of the host.
namespace vantry {

enum ScaleMode { no_scaling, scale_uniform, scale_fit_x, scale_fit_y, scale_to_fit, scale_custom };

// Sizes in pixels and pixel aspects of input 0 and of the node's output.
struct Geometry {
    int in_width;
    int in_height;
    int out_width;
    int out_height;
    double in_aspect;
    double out_aspect;

    double fit_x() const { return out_width * out_aspect / (in_width * in_aspect); }
    double fit_y() const { return double(out_height) / in_height; }
};

struct ScaleChoice {
    double fx;
    double fy;
    bool uniform_lock;
    int crop_left;
    int crop_bottom;
    int crop_width;
    int crop_height;
};

// The factors and crop window a scale mode gives.
ScaleChoice scale_for_mode(int mode, const Geometry& geometry);

struct DerivedMode {
    int mode;
    bool uniform_lock;
};

// The scale mode that the factors sx and sy amount to.
DerivedMode derive_mode(double sx, double sy, const Geometry& geometry);

}  // namespace vantry
