/*
 * Works out scale factors and a crop window for each scale mode and, in reverse, which mode a pair
 * of factors amounts to. scale_for_mode and derive_mode depend only on a Geometry. The node builds
 * that Geometry from input 0 and its own output. apply_scale_mode writes the result into the crop
 * and scale controls as percentages, and derive_scale_mode sets the scale-mode choice. Both return
 * early when no input is connected.
 */
#include "vantry/VantryScale.h"

#include <cmath>

#include "vantry/VantryNode.h"
#include "host/Aspect.h"

namespace vantry {

namespace {

// The single-precision value of 1e-9.
constexpr double same_factor = double(1e-9f);

// Cuts what of a scaled extent exceeds the room; answers the start and extent
// of the part of the input that stays.
void cut_extent(int in, double factor, double room, int& start, int& extent) {
    // Rounds half up: 1920 at factor 0.5 scales to 960.
    const double scaled = std::trunc(in * factor + 0.5);
    if (scaled > room) {
        // The excess is turned back into input pixels and split evenly. For example, 960 into room
        // 720 gives cut = 480, start = 240 and extent = 1440.
        const int cut = int(std::trunc((scaled - room) / factor));
        start = cut / 2;
        extent = in - cut;
    } else {
        start = 0;
        extent = in;
    }
}

}  // namespace

ScaleChoice scale_for_mode(int mode, const Geometry& g) {
    ScaleChoice choice{g.fit_x(), g.fit_y(), false, 0, 0, g.in_width, g.in_height};
    if (mode == no_scaling) {
        choice.fx = choice.fy = 1.0;
    }
    // Equal factors, which no_scaling always has, keep the whole input uncut and leave the lock
    // off.
    if (std::fabs(choice.fx - choice.fy) <= same_factor) {
        return choice;
    }
    switch (mode) {
        case scale_uniform:
            choice.fy = choice.fx;
            choice.uniform_lock = true;
            break;
        case scale_fit_x:
            choice.fy = choice.fx;
            break;
        case scale_fit_y:
            choice.fx = choice.fy;
            break;
        default:
            break;
    }
    // Horizontal room is the output width times its pixel aspect, as in fit_x, while vertical room
    // is the plain output height.
    cut_extent(g.in_width, choice.fx, g.out_width * g.out_aspect, choice.crop_left,
               choice.crop_width);
    cut_extent(g.in_height, choice.fy, g.out_height, choice.crop_bottom, choice.crop_height);
    return choice;
}

DerivedMode derive_mode(double sx, double sy, const Geometry& g) {
    // Equal factors are matched in turn to 1, the fit-X factor and the fit-Y factor, with a looser
    // 0.001 tolerance for the fits. Any other equal pair is uniform and locks the factors
    // together.
    if (std::fabs(sx - sy) < 1e-9) {
        if (std::fabs(sx - 1.0) < 1e-9) {
            return {no_scaling, false};
        }
        if (std::fabs(sx - g.fit_x()) < 0.001) {
            return {scale_fit_x, false};
        }
        if (std::fabs(sy - g.fit_y()) < 0.001) {
            return {scale_fit_y, false};
        }
        return {scale_uniform, true};
    }
    // Unequal factors count as scale_to_fit only when both rounded scaled sizes equal the output
    // size exactly.
    const bool fits = std::trunc(g.in_width * sx + 0.5) == g.out_width &&
                      std::trunc(g.in_height * sy + 0.5) == g.out_height;
    return {fits ? scale_to_fit : scale_custom, false};
}

}  // namespace vantry

bool FXVantryNode::geometry(vantry::Geometry& geometry) {
    Size in{0, 0};
    if (!input_size(in)) {
        return false;
    }
    const Size out = output_size();
    geometry = {in.width,
                in.height,
                out.width,
                out.height,
                aspect_correction(get_input(0)->get_aspect(), in.width, in.height),
                aspect_correction(get_aspect(), out.width, out.height)};
    return true;
}

void FXVantryNode::apply_scale_mode() {
    vantry::Geometry g{};
    if (!geometry(g)) {
        return;
    }
    const vantry::ScaleChoice picked = vantry::scale_for_mode(choice(scale_mode).index, g);
    uniform_lock_ = picked.uniform_lock;
    set_window(crop_left,
               {picked.crop_left, picked.crop_bottom, picked.crop_width, picked.crop_height});
    number(scale_x) = picked.fx * 100;
    number(scale_y) = picked.fy * 100;
}

void FXVantryNode::derive_scale_mode() {
    vantry::Geometry g{};
    if (!geometry(g)) {
        return;
    }
    const vantry::DerivedMode derived =
        vantry::derive_mode(number(scale_x).value / 100, number(scale_y).value / 100, g);
    uniform_lock_ = derived.uniform_lock;
    choice(scale_mode) = derived.mode;
}
