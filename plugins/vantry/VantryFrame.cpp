/*
 * Renders one frame of the reframing node. process_frame takes input 0 as the picture and input 1
 * as an optional background, then pushes the picture through a chain of steps: proxy enlargement,
 * colour or LUT conversion, crop, and scaling into a target image. Frame carries the state those
 * steps share. `working` always points at the newest version of the picture, and `target` is
 * either the output or a scratch image used for blanking. Temporary images are held as HostImage
 * members, so they are freed through the host when process_frame returns.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "vantry/VantryNode.h"
#include "host/Aspect.h"
#include "host/ColorLut.h"
#include "host/Config.h"
#include "host/Files.h"
#include "host/Image.h"
#include "host/Messages.h"

namespace {

// Image flags.
constexpr unsigned rows_reversed = 0x800;
constexpr unsigned source_attribute = 0x100;
constexpr unsigned colour_bits = 0xE0;
// These two masks are copied from the scaled picture onto the target, so the output's flags
// describe the pixels it now holds.
constexpr unsigned order_bits = 0xC00;
// Flags of the input node and modes of the input.
constexpr unsigned input_is_proxy = 1u << 30;
constexpr unsigned input_without_colours = 1u << 22;
constexpr unsigned mode_with_colours = 0x10;

// Maps the scale_filter option index to the host's filter id. The indices follow the order of the
// option's items, and index 3 is the option's default item.
constexpr int FILTER_IDS[] = {6, 8, 9, 2, 1, 5, 4, 3, 7};
constexpr int default_filter = 3;

// The largest scaled picture made: no side beyond the host's 65535 and no more
// pixels than the largest output the size controls allow.
constexpr double max_scaled_side = 65535;
// 16384 × 16384 = 268,435,456 pixels.
constexpr double max_scaled_pixels = 16384.0 * 16384.0;

// A host image this node made, freed by the host's own function.
struct HostImageFree {
    void operator()(_image_str* image) const { mem_free_image(image); }
};
using HostImage = std::unique_ptr<_image_str, HostImageFree>;

HostImage alloc_image(int width, int height, int depth, unsigned flags, int heap) {
    return HostImage(mem_alloc_image(width, height, depth, flags, heap));
}

// A null image, one without pixel memory, or one with a non-positive side counts as no input at
// all.
bool usable(const _image_str* image) {
    return image && image->pixels && image->width > 0 && image->height > 0;
}

// Only the bits in `mask` are taken from `from`; every other bit of `to` keeps its value. For
// example, with mask rows_reversed, only the row-order bit is copied.
void copy_bits(_image_str* to, const _image_str* from, unsigned mask) {
    to->flags = (to->flags & ~mask) | (from->flags & mask);
}

// Result bit 1: the output carries the source attribute of a picture that reached it.
int attribute_bit(const _image_str* output, const _image_str* source) {
    // `&&` binds tighter than `?:`, so 2 is returned only when the output has depth 4 or more and
    // the source has the attribute flag.
    return output->depth >= 4 && (source->flags & source_attribute) ? 2 : 0;
}

// Zeroes every byte the host reports for the image, which gives a black picture.
void clear(_image_str* image) {
    std::memset(image->pixels, 0, img_size(image));
}

// Where a scaled extent goes on the target: centred, and a picture larger than
// the target by any amount is cut to it.
struct Placement {
    int offset;
    int source;
    int extent;
};

// Examples: scaled 1000 in room 1920 gives {460, 0, 1000}. Scaled 2000 in room 1920 gives an
// offset of -40, so the result is {0, 40, 1920}. Scaled 1921 in room 1920 gives an offset of 0,
// because integer division truncates; the `scaled > room` test is what still cuts it to {0, 0,
// 1920}.
Placement centre(int scaled, int room) {
    const int offset = (room - scaled) / 2;
    if (offset < 0 || scaled > room) {
        return {0, -offset, room};
    }
    return {offset, 0, scaled};
}

}  // namespace

// Per-frame state. `result` starts at 1, and bit 1 is added when a source attribute reaches the
// output.
struct FXVantryNode::Frame {
    _image_str* output = nullptr;
    _image_str* background = nullptr;  // input image 1, or null for black
    _image_str* working = nullptr;
    _image_str* target = nullptr;
    int result = 1;
    double in_aspect = 1.0;
    double out_aspect = 1.0;
    // Images made for this frame.
    HostImage proxy;
    HostImage converted;
    HostImage blanking_target;
    HostImage cropped;
};

// Caches by kind: 0 means no LUT, 1 a generated curve, 2 the file named in lut_filename. lut_kind_
// is recorded even when a load fails, so a bad file is not retried every frame. on_lut_filename
// sets it to -1 to force a reload.
void FXVantryNode::load_lut(int kind) {
    if (kind == lut_kind_) {
        return;
    }
    switch (kind) {
        case 0:
            lut_.reset();
            break;
        case 1:
            if (!lut_) {
                lut_.reset(new (std::nothrow) qv3DLut);
            }
            if (lut_) {
                csLut curve(0, 0, 0.0);
                lut_->genenrate_lut(curve);
            }
            break;
        case 2: {
            const char* file = text(lut_filename).get_text(0);
            if (file && *file && file_exists(file)) {
                if (!lut_) {
                    lut_.reset(new (std::nothrow) qv3DLut);
                }
                if (lut_ && !lut_->load_lut(file)) {
                    msgerror("%s: Failed to load lut '%s'", get_name(), file);
                    lut_.reset();
                }
            } else {
                lut_.reset();
            }
            break;
        }
        default:
            break;
    }
    lut_kind_ = kind;
}

// Fills the whole image either with the background picture or with black.
void FXVantryNode::fill_background(Frame& frame, _image_str* image) {
    if (frame.background) {
        context_->copy_image(image, frame.background);
        frame.result |= attribute_bit(frame.output, frame.background);
    } else {
        clear(image);
    }
}

// scale_x and scale_y are percentages, and x is also corrected by in_aspect / out_aspect. Adding
// 0.5 before trunc rounds to the nearest integer, for example 1919.6 + 0.5 gives 1920.
void FXVantryNode::scale_into_target(Frame& frame) {
    _image_str* target = frame.target;
    const _image_str* working = frame.working;
    const double a = std::trunc(
        number(scale_x).value / 100 * frame.in_aspect / frame.out_aspect * working->width + 0.5);
    const double b = std::trunc(number(scale_y).value / 100 * working->height + 0.5);
    const int width = whole_number(a);
    const int height = whole_number(b);
    // A picture that already scales to exactly the target's size is copied straight across,
    // without a temporary image.
    if (a == target->width && b == target->height) {
        if (!context_->copy_image(target, working)) {
            clear(target);
            msgerror("Vantry: Failed copy image %dx%d", width, height);
        }
        return;
    }
    // Zero-sized or gigantic pictures are refused like a failed allocation.
    const bool sensible = a >= 1 && b >= 1 && a <= max_scaled_side && b <= max_scaled_side &&
                          a * b <= max_scaled_pixels;
    const HostImage scaled =
        sensible ? alloc_image(width, height, target->depth, target->flags, -1) : nullptr;
    if (!scaled) {
        clear(target);
        msgerror("Vantry: Failed to allocated temporary image %dx%d", width, height);
        return;
    }
    if (!context_->copy_image(scaled.get(), working)) {
        clear(target);
        msgerror("Vantry: Failed copy image %dx%d", width, height);
        return;
    }
    const Placement across = centre(width, target->width);
    Placement down = centre(height, target->height);
    // The background is filled only where the scaled picture leaves part of the target uncovered.
    if (across.offset > 0 || down.offset > 0 || across.offset + across.extent < target->width ||
        down.offset + down.extent < target->height) {
        fill_background(frame, target);
    }
    // With reversed rows the cut is counted from the other end. For example, height 1201 into 1080
    // gives source 60 from the top, but 1201 − 1080 − 60 = 61 here.
    if (scaled->flags & rows_reversed) {
        down.source = scaled->height - down.extent - down.source;
    }
    context_->copy_region(target, across.offset, down.offset, scaled.get(), across.source,
                          down.source, across.extent, down.extent);
    copy_bits(target, scaled.get(), colour_bits);
    copy_bits(target, scaled.get(), order_bits);
}

// Returns 0 when nothing was drawn. Otherwise it returns 1, plus 2 when a source attribute reached
// the output.
int FXVantryNode::process_frame(double time, _image_str** inputs, _image_str* output) {
    if (!context_ || !usable(output)) {
        return 0;
    }
    _image_str* input = inputs && usable(inputs[0]) ? inputs[0] : nullptr;
    _image_str* background = inputs && usable(inputs[1]) ? inputs[1] : nullptr;
    // With only a background present, the background is passed through unchanged.
    if (!input) {
        if (!background) {
            msgwarn("Vantry: Process called without input buffer !!");
            return 0;
        }
        context_->copy_image(output, background);
        return 1 | attribute_bit(output, background);
    }
    Frame frame;
    frame.output = output;
    frame.background = background;
    frame.working = input;

    // A proxy frame is brought back to the size of the full picture.
    FXNode* source = get_input(0);
    // The low byte of the host state gives a level from 1 to 3, which means a factor of 2, 4 or 8.
    // The sizes are computed in 64 bits so an overflow is caught before allocating. If allocation
    // fails, the small picture is used as it is.
    if (source && (source->get_flags(0) & input_is_proxy)) {
        const int level = qvrv_state(7) & 0xFF;
        const int64_t factor = level >= 1 && level <= 3 ? int64_t(1) << level : 0;
        const int64_t width = factor * input->width;
        const int64_t height = factor * input->height;
        if (factor && width <= INT_MAX && height <= INT_MAX) {
            frame.proxy = alloc_image(int(width), int(height), input->depth, input->flags, 1);
            QvIContext* host_context = srv_get_default_icontext();
            if (frame.proxy && host_context) {
                host_context->copy_image(frame.proxy.get(), input);
                frame.working = frame.proxy.get();
            }
        }
    }

    // The aspect corrections use the working size, which may already be enlarged.
    frame.in_aspect = source ? aspect_correction(source->get_aspect(), frame.working->width,
                                                 frame.working->height)
                             : 1.0;
    frame.out_aspect = aspect_correction(get_aspect(), output->width, output->height);

    // Colour settings apply only when the input mode asks for them, the source does not refuse
    // them, and they are valid at the slipped time.
    const qvColorSettings* colours = nullptr;
    if (source && (get_input_mode(0) & mode_with_colours) &&
        !(source->get_flags(0) & input_without_colours)) {
        const double at = get_input_slip(0) + time;
        if (source->color_settings_valid_at(at)) {
            colours = source->get_colorsettings_at(at);
        }
    }

    load_lut(choice(lut_option).index);
    // lut_applied_ is reset every frame, so the colour bits are cleared only after a conversion
    // that really used the LUT.
    lut_applied_ = false;
    if (colours || lut_) {
        frame.converted = alloc_image(frame.working->width, frame.working->height, 4, 3, -1);
        if (frame.converted) {
            // The converted image gets the working picture's row order before rendering, so the
            // crop and scale that follow read its rows the same way.
            copy_bits(frame.converted.get(), frame.working, rows_reversed);
            if (qv_render_image(frame.converted.get(), frame.working, nullptr, time, colours,
                                lut_.get())) {
                // Only a conversion that happened used the LUT.
                lut_applied_ = lut_ != nullptr;
                frame.working = frame.converted.get();
            }
        }
    }

    const int filter = choice(scale_filter).index;
    // An index outside 0 to 8 falls back to default_filter.
    context_->set_filter(FILTER_IDS[filter >= 0 && filter < 9 ? filter : default_filter]);

    // The crop window, always within the working picture.
    const int64_t w = frame.working->width;
    const int64_t h = frame.working->height;
    const Window crop = window(crop_left);
    int64_t cl = crop.left;
    int64_t cb = crop.bottom;
    int64_t x1 = cl + crop.width - 1;
    int64_t y1 = cb + crop.height - 1;
    if (w != input_size_cache_.width || h != input_size_cache_.height) {
        const int64_t dx = x1 - cl;
        const int64_t dy = y1 - cb;
        cl = (w - dx) / 2;
        x1 = cl + dx;
        cb = (h - dy) / 2;
        y1 = cb + dy;
    }
    // After clamping, x1 ≥ cl and y1 ≥ cb, so the crop keeps at least one pixel.
    cl = std::clamp<int64_t>(cl, 0, w - 1);
    x1 = std::clamp<int64_t>(x1, cl, w - 1);
    cb = std::clamp<int64_t>(cb, 0, h - 1);
    y1 = std::clamp<int64_t>(y1, cb, h - 1);

    // The blanking window, always within the output.
    const int64_t out_w = output->width;
    const int64_t out_h = output->height;
    const Window blanking = window(blanking_left);
    const int64_t bl = std::clamp<int64_t>(blanking.left, 0, out_w - 1);
    const int64_t bb = std::clamp<int64_t>(blanking.bottom, 0, out_h - 1);
    const int64_t bx1 =
        std::clamp<int64_t>(int64_t(blanking.left) + blanking.width - 1, bl, out_w - 1);
    const int64_t by1 =
        std::clamp<int64_t>(int64_t(blanking.bottom) + blanking.height - 1, bb, out_h - 1);
    frame.target = output;
    // A blanking window smaller than the output first gets the background (or black) everywhere.
    // The picture is then scaled into a full-size scratch image, and only the window is copied
    // back. If that allocation fails, the whole output receives the scaled picture.
    if (bl > 0 || bb > 0 || bx1 < out_w - 1 || by1 < out_h - 1) {
        fill_background(frame, output);
        frame.blanking_target =
            alloc_image(output->width, output->height, output->depth, output->flags, -1);
        if (frame.blanking_target) {
            frame.target = frame.blanking_target.get();
        }
    }

    // A crop is made only when the window is not the whole picture. For example, with h = 1080 and
    // y1 = 979 on reversed rows, the copy starts at row 100. If the copy fails, the uncropped
    // picture is used.
    if (cl > 0 || cb > 0 || x1 != w - 1 || y1 != h - 1) {
        const int crop_w = int(x1 - cl + 1);
        const int crop_h = int(y1 - cb + 1);
        frame.cropped = alloc_image(crop_w, crop_h, frame.working->depth, frame.working->flags, -1);
        if (frame.cropped) {
            const int64_t row = (frame.working->flags & rows_reversed) ? h - y1 - 1 : cb;
            if (context_->copy_region(frame.cropped.get(), 0, 0, frame.working, int(cl), int(row),
                                      crop_w, crop_h)) {
                copy_bits(frame.cropped.get(), frame.working, rows_reversed);
                frame.working = frame.cropped.get();
            } else {
                frame.cropped.reset();
            }
        }
    }

    scale_into_target(frame);

    if (frame.target != output) {
        const _image_str* target = frame.target;
        // The scratch target has the output's height, so its row is counted the same way as the
        // output's.
        const int64_t source_row = (target->flags & rows_reversed) ? target->height - by1 - 1 : bb;
        // The window lands where it is in the output's own row order.
        const int64_t output_row = (output->flags & rows_reversed) ? out_h - by1 - 1 : bb;
        context_->copy_region(output, int(bl), int(output_row), target, int(bl), int(source_row),
                              int(bx1 - bl + 1), int(by1 - bb + 1));
        copy_bits(output, target, order_bits);
    }

    // The attribute is read from the original input, not from any intermediate image.
    frame.result |= attribute_bit(output, input);
    // Once the LUT has set the colours, the colour bits are cleared so no further colour handling
    // is implied.
    if (lut_applied_) {
        output->flags &= ~colour_bits;
    }
    return frame.result;
}
