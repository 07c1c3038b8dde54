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
        before1_.resize(width);
        after1_.resize(width);
        before2_.resize(width);
        after2_.resize(width);
        before2_green_.resize(width);
        for (uint32_t c = 0; c < width; ++c) {
            before1_[c] = before(c, 1);
            after1_[c] = after(c, 1, width);
            before2_[c] = before(c, 2);
            after2_[c] = after(c, 2, width);
            before2_green_[c] = c < 2 ? c + 2 : c - 2;
        }
        lanes_.resize(2 * static_cast<size_t>(width));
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
    for (std::vector<uint32_t>* array :
         {&before1_, &after1_, &before2_, &after2_, &before2_green_}) {
        std::vector<uint32_t>().swap(*array);
    }
    lanes_ = zok::Lanes();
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
    // Estimates and colour differences at the red and blue sites, a row at a
    // time.
    const uint16_t* lut = lut_in.data();
    const uint32_t* far_before_column =
        Kernels::kTwoBeyondLeftEdge ? before2_green_.data() : before2_.data();
    int32_t* a = lanes_.in[0].data();
    int32_t* b = lanes_.in[1].data();
    int32_t* p = lanes_.in[2].data();
    int32_t* q = lanes_.in[3].data();
    int32_t* x = lanes_.in[4].data();
    const int32_t* estimate = lanes_.out.data();
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t first = r % 2 == 0 ? 1 : 0;
        const uint16_t* m = bayer->row(r);
        size_t n = 0;
        for (uint32_t c = first; c < width; c += 2, ++n) {
            a[n] = lut[m[before1_[c]]];
            b[n] = lut[m[after1_[c]]];
            p[n] = lut[m[far_before_column[c]]];
            q[n] = lut[m[after2_[c]]];
            x[n] = lut[m[c]];
        }
        zok::apply(Kernels::kFormula, lanes_, n, internal_max);
        int32_t* gh_row = gh_.data() + r * w;
        int32_t* dh_row = dh_.data() + r * w;
        n = 0;
        for (uint32_t c = first; c < width; c += 2, ++n) {
            gh_row[c] = estimate[n];
            dh_row[c] = x[n] - estimate[n];
        }
        const uint32_t far_before_row = Kernels::kTwoBeyondLeftEdge && r < 2 ? r + 2 : before(r, 2);
        const uint16_t* up = bayer->row(before(r, 1));
        const uint16_t* down = bayer->row(after(r, 1, height));
        const uint16_t* far_up = bayer->row(far_before_row);
        const uint16_t* far_down = bayer->row(after(r, 2, height));
        n = 0;
        for (uint32_t c = first; c < width; c += 2, ++n) {
            a[n] = lut[up[c]];
            b[n] = lut[down[c]];
            p[n] = lut[far_up[c]];
            q[n] = lut[far_down[c]];
        }
        zok::apply(Kernels::kFormula, lanes_, n, internal_max);
        int32_t* gv_row = gv_.data() + r * w;
        int32_t* dv_row = dv_.data() + r * w;
        n = 0;
        for (uint32_t c = first; c < width; c += 2, ++n) {
            gv_row[c] = estimate[n];
            dv_row[c] = x[n] - estimate[n];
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
            const uint32_t cols_even[3] = {before2_[c], c, after2_[c]};
            const uint32_t cols_odd[2] = {before1_[c], after1_[c]};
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
    const size_t w = width;
    const uint32_t* left = before1_.data();
    const uint32_t* right = after1_.data();
    int32_t* a = lanes_.in[0].data();
    int32_t* b = lanes_.in[1].data();
    int32_t* p = lanes_.in[2].data();
    int32_t* q = lanes_.in[3].data();
    int32_t* x = lanes_.in[4].data();
    const int32_t* value = lanes_.out.data();
    const size_t n = 2 * w;
    // Red and blue at the green sites, guide green; then blue at the red sites
    // and red at the blue sites along their flags. Neither step reads what it
    // writes, so each runs a row pair at a time.
    for (uint32_t r = 0; r < height; r += 2) {
        const uint32_t above = before(r, 1);
        const uint32_t below = after(r + 1, 1, height);
        const uint16_t* red0 = red->row(r);
        const uint16_t* red_below = red->row(below);
        const uint16_t* green_above = green->row(above);
        const uint16_t* green0 = green->row(r);
        const uint16_t* green1 = green->row(r + 1);
        const uint16_t* green_below = green->row(below);
        const uint16_t* blue_above = blue->row(above);
        const uint16_t* blue1 = blue->row(r + 1);
        for (uint32_t c = 0, j = 0; c < width; c += 2, j += 4) {
            const uint32_t t = c + 1;
            a[j] = red0[left[c]], b[j] = red0[right[c]], p[j] = green0[left[c]],
            q[j] = green0[right[c]], x[j] = green0[c];
            a[j + 1] = blue_above[c], b[j + 1] = blue1[c], p[j + 1] = green_above[c],
                  q[j + 1] = green1[c], x[j + 1] = green0[c];
            a[j + 2] = red0[t], b[j + 2] = red_below[t], p[j + 2] = green0[t],
                  q[j + 2] = green_below[t], x[j + 2] = green1[t];
            a[j + 3] = blue1[left[t]], b[j + 3] = blue1[right[t]], p[j + 3] = green1[left[t]],
                  q[j + 3] = green1[right[t]], x[j + 3] = green1[t];
        }
        zok::apply(Kernels::kFormula, lanes_, n, internal_max);
        uint16_t* red_out0 = red->row(r);
        uint16_t* red_out1 = red->row(r + 1);
        uint16_t* blue_out0 = blue->row(r);
        uint16_t* blue_out1 = blue->row(r + 1);
        for (uint32_t c = 0, j = 0; c < width; c += 2, j += 4) {
            red_out0[c] = static_cast<uint16_t>(value[j]);
            blue_out0[c] = static_cast<uint16_t>(value[j + 1]);
            red_out1[c + 1] = static_cast<uint16_t>(value[j + 2]);
            blue_out1[c + 1] = static_cast<uint16_t>(value[j + 3]);
        }
    }
    for (uint32_t r = 0; r < height; r += 2) {
        const uint32_t above = before(r, 1);
        const uint32_t below = after(r + 1, 1, height);
        const uint16_t* red_above = red->row(above);
        const uint16_t* red0 = red->row(r);
        const uint16_t* red1 = red->row(r + 1);
        const uint16_t* red_below = red->row(below);
        const uint16_t* blue_above = blue->row(above);
        const uint16_t* blue0 = blue->row(r);
        const uint16_t* blue1 = blue->row(r + 1);
        const uint16_t* blue_below = blue->row(below);
        for (uint32_t c = 0, j = 0; c < width; c += 2, j += 4) {
            const uint32_t t = c + 1;
            // Red at the blue site (r+1, c), guide blue.
            a[j] = red1[left[c]], b[j] = red1[right[c]], p[j] = blue1[left[c]],
            q[j] = blue1[right[c]], x[j] = blue1[c];
            a[j + 1] = red0[c], b[j + 1] = red_below[c], p[j + 1] = blue0[c],
                  q[j + 1] = blue_below[c], x[j + 1] = blue1[c];
            // Blue at the red site (r, c+1), guide red.
            a[j + 2] = blue0[left[t]], b[j + 2] = blue0[right[t]], p[j + 2] = red0[left[t]],
                  q[j + 2] = red0[right[t]], x[j + 2] = red0[t];
            a[j + 3] = blue_above[t], b[j + 3] = blue1[t], p[j + 3] = red_above[t],
                  q[j + 3] = red1[t], x[j + 3] = red0[t];
        }
        zok::apply(Kernels::kFormula, lanes_, n, internal_max);
        auto pick = [](uint8_t flag, int32_t along_h, int32_t along_v) {
            return static_cast<uint16_t>(flag == 0   ? along_h
                                         : flag == 1 ? along_v
                                                     : (along_h + along_v + 1) >> 1);
        };
        uint16_t* red_out1 = red->row(r + 1);
        uint16_t* blue_out0 = blue->row(r);
        const uint8_t* flags0 = flags.data() + r * w;
        const uint8_t* flags1 = flags0 + w;
        for (uint32_t c = 0, j = 0; c < width; c += 2, j += 4) {
            red_out1[c] = pick(flags1[c], value[j], value[j + 1]);
            blue_out0[c + 1] = pick(flags0[c + 1], value[j + 2], value[j + 3]);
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
