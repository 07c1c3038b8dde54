#include "nodes/bayer/engines/zok_oxel.h"

#include <cstdlib>

#include "nodes/bayer/engines/zok_common.h"

using zok::after;
using zok::before;

int zok_oxel::init(DebayerPlane* bayer_plane, DebayerPlane* red_plane, DebayerPlane* green_plane,
                   DebayerPlane* blue_plane, uint32_t threshold_value) {
    threshold = limit_threshold(threshold_value);
    if (!set_planes(bayer_plane, red_plane, green_plane, blue_plane) || !check_size(4, 4)) {
        return 0;
    }
    refine = 0;
    if (!set_domains(0, 1, 0, 16)) {
        return 0;
    }
    if (width != buffer_width_ || height != buffer_height_) {
        const size_t pixels = static_cast<size_t>(width) * height;
        flags.assign(pixels, 0);
        gh_.assign(pixels, 0);
        gv_.assign(pixels, 0);
        dh_.assign(pixels, 0);
        dv_.assign(pixels, 0);
        buffer_width_ = width;
        buffer_height_ = height;
    }
    return 1;
}

void zok_oxel::release() {
    std::vector<uint8_t>().swap(flags);
    for (std::vector<int32_t>* array : {&gh_, &gv_, &dh_, &dv_}) {
        std::vector<int32_t>().swap(*array);
    }
    buffer_width_ = buffer_height_ = 0;
    release_tables();
}

void zok_oxel::run(int convert_input, int convert_output) {
    if (convert_input) {
        split_bayer();
    }
    copy_bayer_samples_through_table();
    run_estimator_passes();
    if (refine) {
        refinement_pass();
    }
    if (convert_output) {
        apply_output_lut();
    }
}

void zok_oxel::run_estimator_passes() {
    run_passes<zok::OxelKernels>();
}

template <class Kernels>
void zok_oxel::run_passes() {
    green_pass<Kernels>();
    colour_pass<Kernels>();
}

void zok_oxel::copy_bayer_samples_through_table() {
    for (uint32_t r = 0; r < height; r += 2) {
        for (uint32_t c = 0; c < width; c += 2) {
            green->at(r, c) = static_cast<uint16_t>(mosaic(r, c));
            green->at(r + 1, c + 1) = static_cast<uint16_t>(mosaic(r + 1, c + 1));
            red->at(r, c + 1) = static_cast<uint16_t>(mosaic(r, c + 1));
            blue->at(r + 1, c) = static_cast<uint16_t>(mosaic(r + 1, c));
        }
    }
}

template <class Kernels>
uint16_t zok_oxel::green_at(uint32_t r, uint32_t t, bool vertical) const {
    if (vertical) {
        const uint32_t far_before = Kernels::kTwoBeyondLeftEdge && r < 2 ? r + 2 : before(r, 2);
        return static_cast<uint16_t>(Kernels::green(
            mosaic(before(r, 1), t), mosaic(after(r, 1, height), t), mosaic(far_before, t),
            mosaic(after(r, 2, height), t), mosaic(r, t), internal_max));
    }
    const uint32_t far_before = Kernels::kTwoBeyondLeftEdge && t < 2 ? t + 2 : before(t, 2);
    return static_cast<uint16_t>(Kernels::green(
        mosaic(r, before(t, 1)), mosaic(r, after(t, 1, width)), mosaic(r, far_before),
        mosaic(r, after(t, 2, width)), mosaic(r, t), internal_max));
}

template <class Kernels>
uint16_t zok_oxel::color_at(uint32_t r, uint32_t t, const DebayerPlane& plane,
                            const DebayerPlane& guide, bool vertical) const {
    if (vertical) {
        const uint32_t up = before(r, 1);
        const uint32_t down = after(r, 1, height);
        return static_cast<uint16_t>(Kernels::color(plane.at(up, t), plane.at(down, t),
                                                    guide.at(up, t), guide.at(down, t),
                                                    guide.at(r, t), internal_max));
    }
    const uint32_t left = before(t, 1);
    const uint32_t right = after(t, 1, width);
    return static_cast<uint16_t>(Kernels::color(plane.at(r, left), plane.at(r, right),
                                                guide.at(r, left), guide.at(r, right),
                                                guide.at(r, t), internal_max));
}

template <class Kernels>
void zok_oxel::green_pass() {
    const size_t w = width;
    // Estimates and colour differences at the red and blue sites.
    for (uint32_t r = 0; r < height; r += 2) {
        for (uint32_t c = 0; c < width; c += 2) {
            const uint32_t sites[2][2] = {{r, c + 1}, {r + 1, c}};
            for (const auto& site : sites) {
                const size_t i = site[0] * w + site[1];
                gh_[i] = green_at<Kernels>(site[0], site[1], false);
                gv_[i] = green_at<Kernels>(site[0], site[1], true);
                const int32_t m = mosaic(site[0], site[1]);
                dh_[i] = m - gh_[i];
                dv_[i] = m - gv_[i];
            }
        }
    }
    // Horizontal gradients row pair by row pair; the last red site of a row
    // gets 0.
    for (uint32_t r = 0; r < height; r += 2) {
        int32_t prev_red = 0;
        int32_t prev_blue = 0;
        int32_t* red_row = dh_.data() + r * w;
        int32_t* blue_row = red_row + w;
        for (uint32_t c = 0; c < width; c += 2) {
            const int32_t red_value = red_row[c + 1];
            red_row[c + 1] = std::abs(red_value - prev_red);
            prev_red = red_value;
            const int32_t blue_value = blue_row[c];
            blue_row[c] = std::abs(blue_value - prev_blue);
            prev_blue = blue_value;
        }
        red_row[w - 1] = 0;
    }
    // Vertical gradients column pair by column pair.
    for (uint32_t c = 0; c < width; c += 2) {
        int32_t prev_red = 0;
        int32_t prev_blue = 0;
        for (uint32_t r = 0; r < height; r += 2) {
            int32_t& blue_value = dv_[(r + 1) * w + c];
            const int32_t b = blue_value;
            blue_value = std::abs(b - prev_blue);
            prev_blue = b;
            int32_t& red_value = dv_[r * w + c + 1];
            const int32_t v = red_value;
            red_value = std::abs(v - prev_red);
            prev_red = v;
        }
    }
    // Decision over 13 sites of the same kind and the other kind.
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t rows_even[3] = {before(r, 2), r, after(r, 2, height)};
        const uint32_t rows_odd[2] = {before(r, 1), after(r, 1, height)};
        uint16_t* green_row = green->row(r);
        for (uint32_t c = (r % 2 == 0) ? 1 : 0; c < width; c += 2) {
            const uint32_t cols_even[3] = {before(c, 2), c, after(c, 2, width)};
            const uint32_t cols_odd[2] = {before(c, 1), after(c, 1, width)};
            int32_t h = 0;
            int32_t v = 0;
            for (uint32_t rr : rows_even) {
                for (uint32_t cc : cols_even) {
                    h += dh_[rr * w + cc];
                    v += dv_[rr * w + cc];
                }
            }
            for (uint32_t rr : rows_odd) {
                for (uint32_t cc : cols_odd) {
                    h += dh_[rr * w + cc];
                    v += dv_[rr * w + cc];
                }
            }
            const size_t i = r * w + c;
            const uint8_t flag = zok::decide_direction(h, v, threshold);
            flags[i] = flag;
            green_row[c] = static_cast<uint16_t>(flag == 0   ? gh_[i]
                                                 : flag == 1 ? gv_[i]
                                                             : (gh_[i] + gv_[i] + 1) >> 1);
        }
    }
}

template <class Kernels>
void zok_oxel::colour_pass() {
    for (uint32_t r = 0; r < height; r += 2) {
        for (uint32_t c = 0; c < width; c += 2) {
            red->at(r, c) = color_at<Kernels>(r, c, *red, *green, false);
            blue->at(r, c) = color_at<Kernels>(r, c, *blue, *green, true);
            red->at(r + 1, c + 1) = color_at<Kernels>(r + 1, c + 1, *red, *green, true);
            blue->at(r + 1, c + 1) = color_at<Kernels>(r + 1, c + 1, *blue, *green, false);
        }
    }
    const size_t w = width;
    auto along_flag = [this](uint8_t flag, uint32_t r, uint32_t c, const DebayerPlane& plane,
                             const DebayerPlane& guide) {
        if (flag == 0) {
            return color_at<Kernels>(r, c, plane, guide, false);
        }
        if (flag == 1) {
            return color_at<Kernels>(r, c, plane, guide, true);
        }
        return static_cast<uint16_t>((color_at<Kernels>(r, c, plane, guide, false) +
                                      color_at<Kernels>(r, c, plane, guide, true) + 1) >>
                                     1);
    };
    for (uint32_t r = 0; r < height; r += 2) {
        for (uint32_t c = 0; c < width; c += 2) {
            red->at(r + 1, c) = along_flag(flags[(r + 1) * w + c], r + 1, c, *red, *blue);
            blue->at(r, c + 1) = along_flag(flags[r * w + c + 1], r, c + 1, *blue, *red);
        }
    }
}

namespace {

int32_t low_pass(const DebayerPlane& plane, uint32_t r, uint32_t c, bool vertical, uint32_t width,
                 uint32_t height) {
    int32_t x1, x2;
    if (vertical) {
        x1 = plane.at(before(r, 1), c);
        x2 = plane.at(after(r, 1, height), c);
    } else {
        x1 = plane.at(r, before(c, 1));
        x2 = plane.at(r, after(c, 1, width));
    }
    return ((x1 + x2) * 85 + plane.at(r, c) * 86 + 128) >> 8;
}

}  // namespace

void zok_oxel::refinement_pass() {
    const int32_t max = internal_max;
    const size_t w = width;
    auto low = [this](const DebayerPlane& plane, uint32_t r, uint32_t c, bool vertical) {
        return low_pass(plane, r, c, vertical, width, height);
    };
    auto set = [max](DebayerPlane& plane, uint32_t r, uint32_t c, int32_t value) {
        plane.at(r, c) = static_cast<uint16_t>(zok::clamp_to(value, max));
    };
    for (uint32_t r = 0; r < height; r += 2) {
        for (uint32_t c = 0; c < width; c += 2) {
            // Red site: green and blue follow red's detail.
            {
                const uint32_t t = c + 1;
                const bool vertical = flags[r * w + t] != 0;
                const int32_t s_red = low(*red, r, t, vertical);
                const int32_t s_green = low(*green, r, t, vertical);
                const int32_t s_blue = low(*blue, r, t, vertical);
                const int32_t d = red->at(r, t) - s_red;
                set(*green, r, t, d + s_green);
                set(*blue, r, t, d + s_blue);
            }
            // Green sites: red and blue follow green's detail.
            {
                const int32_t g = green->at(r, c);
                set(*red, r, c, g - low(*green, r, c, false) + low(*red, r, c, false));
                set(*blue, r, c, g - low(*green, r, c, true) + low(*blue, r, c, true));
            }
            {
                const uint32_t rr = r + 1;
                const uint32_t t = c + 1;
                const int32_t g = green->at(rr, t);
                set(*red, rr, t, g - low(*green, rr, t, true) + low(*red, rr, t, true));
                set(*blue, rr, t, g - low(*green, rr, t, false) + low(*blue, rr, t, false));
            }
            // Blue site: green and red follow blue's detail.
            {
                const uint32_t rr = r + 1;
                const bool vertical = flags[rr * w + c] != 0;
                const int32_t s_red = low(*red, rr, c, vertical);
                const int32_t s_green = low(*green, rr, c, vertical);
                const int32_t s_blue = low(*blue, rr, c, vertical);
                const int32_t d = blue->at(rr, c) - s_blue;
                set(*green, rr, c, d + s_green);
                set(*red, rr, c, d + s_red);
            }
        }
    }
}

template void zok_oxel::run_passes<zok::SharpKernels>();
template uint16_t zok_oxel::green_at<zok::SharpKernels>(uint32_t, uint32_t, bool) const;
template uint16_t zok_oxel::color_at<zok::SharpKernels>(uint32_t, uint32_t, const DebayerPlane&,
                                                        const DebayerPlane&, bool) const;

uint16_t zok_oxel::green_h(uint16_t row, uint16_t column) const {
    return green_at<zok::OxelKernels>(row, column, false);
}
uint16_t zok_oxel::green_v(uint16_t row, uint16_t column) const {
    return green_at<zok::OxelKernels>(row, column, true);
}
uint16_t zok_oxel::color_h(uint16_t row, uint16_t column, const DebayerPlane& plane,
                           const DebayerPlane& guide) const {
    return color_at<zok::OxelKernels>(row, column, plane, guide, false);
}
uint16_t zok_oxel::color_v(uint16_t row, uint16_t column, const DebayerPlane& plane,
                           const DebayerPlane& guide) const {
    return color_at<zok::OxelKernels>(row, column, plane, guide, true);
}
