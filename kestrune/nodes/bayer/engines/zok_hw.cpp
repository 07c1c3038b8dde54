#include "nodes/bayer/engines/zok_hw.h"

#include <algorithm>
#include <cstdlib>

#include "nodes/bayer/engines/zok_common.h"

namespace {

inline int32_t interpolate(int32_t far1, int32_t near1, int32_t centre, int32_t near2, int32_t far2,
                           int32_t max) {
    return zok::clamp_to((2 * (near1 + centre + near2) + 2 - far1 - far2) >> 2, max);
}

}  // namespace

int zok_hw::init(DebayerPlane* bayer_plane, DebayerPlane* red_plane, DebayerPlane* green_plane,
                 DebayerPlane* blue_plane, uint8_t, uint8_t, uint8_t, uint8_t,
                 uint32_t threshold_value) {
    threshold = limit_threshold(threshold_value);
    if (!set_planes(bayer_plane, red_plane, green_plane, blue_plane) || !check_size(4, 4) ||
        !set_domains(0, 1, 0, 16)) {
        return 0;
    }
    if (width != buffer_width_ || height != buffer_height_) {
        zok::RingTables{h_rows, v_rows, prev_vdiff, col_index, row_index}.size_for(width, height);
        mosaic_rows_.assign(kMosaicRows * static_cast<size_t>(width), 0);
        flag_row_.assign(width, 0);
        estimates_.assign(6 * static_cast<size_t>(width), 0);
        buffer_width_ = width;
        buffer_height_ = height;
    }
    reset_rings();
    return 1;
}

void zok_hw::reset_rings() {
    std::fill(std::begin(mosaic_row_of_), std::end(mosaic_row_of_), -1);
    std::fill(h_rows.begin(), h_rows.end(), 0);
    std::fill(v_rows.begin(), v_rows.end(), 0);
    std::fill(prev_vdiff.begin(), prev_vdiff.end(), 0);
    for (int i = 0; i < 4; ++i) {
        ring_h_[i] = h_rows.data() + static_cast<size_t>(i) * width;
        ring_v_[i] = v_rows.data() + static_cast<size_t>(i) * width;
    }
}

void zok_hw::run(int, int convert_output) {
    // The stages read the mosaic itself and write every sample of the planes,
    // so a split of the mosaic into them would only be overwritten.
    reset_rings();
    for (uint32_t k = 0; k <= static_cast<uint32_t>(height) + 2; k += 2) {
        if (k < height) {
            stage_e(k);
        }
        if (k >= 4) {
            stage_d(k - 4);
        }
        std::rotate(ring_h_, ring_h_ + 1, ring_h_ + 4);
        std::rotate(ring_v_, ring_v_ + 1, ring_v_ + 4);
    }
    if (convert_output) {
        apply_output_lut();
    }
}

uint16_t zok_hw::mosaic_h(const uint16_t* rows, const uint16_t* cols) const {
    const uint16_t* m = bayer->row(rows[2]);
    const uint16_t* lut = lut_in.data();
    return static_cast<uint16_t>(interpolate(lut[m[cols[0]]], lut[m[cols[1]]], lut[m[cols[2]]],
                                             lut[m[cols[3]]], lut[m[cols[4]]], internal_max));
}

uint16_t zok_hw::mosaic_v(const uint16_t* rows, const uint16_t* cols) const {
    const uint32_t t = cols[2];
    const uint16_t* lut = lut_in.data();
    auto m = [&](int i) { return static_cast<int32_t>(lut[bayer->at(rows[i], t)]); };
    return static_cast<uint16_t>(interpolate(m(0), m(1), m(2), m(3), m(4), internal_max));
}

// Mosaic row y through lut_in. Stage E of a row pair reads rows -2 ... +3,
// stage D four rows back reads its own two: eight rows cover both.
const uint16_t* zok_hw::mosaic_row(uint32_t y) {
    const size_t slot = y % kMosaicRows;
    uint16_t* row = mosaic_rows_.data() + slot * width;
    if (mosaic_row_of_[slot] != static_cast<int32_t>(y)) {
        const uint16_t* lut = lut_in.data();
        const uint16_t* m = bayer->row(y);
        for (uint32_t c = 0; c < width; ++c) {
            row[c] = lut[m[c]];
        }
        mosaic_row_of_[slot] = static_cast<int32_t>(y);
    }
    return row;
}

template <zok::Estimator F>
void zok_hw::estimate(zok::Formula formula, const zok::CellInput (&in)[5], int32_t* out) const {
    zok::estimate_cells<F>(col_index.data(), width, formula, in, out, internal_max);
}

// Green estimates parked in the green plane, gradients, and red and blue at
// the green sites of row pair r, all from the mosaic.
void zok_hw::stage_e(uint32_t r) {
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(r);
    const uint16_t* m[6];
    for (int i = 0; i < 6; ++i) {
        m[i] = mosaic_row(e[i]);
    }
    const uint32_t cells = width / 2;
    int32_t* gh_red = estimates_.data();
    int32_t* gv_red = gh_red + cells;
    int32_t* gh_blue = gv_red + cells;
    int32_t* gv_blue = gh_blue + cells;
    int32_t* red_even = gv_blue + cells;
    int32_t* red_odd = red_even + cells;
    int32_t* blue_even = red_odd + cells;
    int32_t* blue_odd = blue_even + cells;
    // The interpolation is the full-frame Laplacian: near neighbours, far
    // ones, the centre. Row r is m[2], row r+1 is m[3]; slots 0 ... 5 are
    // the columns c-2 ... c+3, the red site (r, c+1), the blue site (r+1, c).
    constexpr zok::Formula f = zok::Formula::oxel;
    constexpr zok::Estimator g = &zok::OxelKernels::green;
    estimate<g>(f, {{m[2], 2}, {m[2], 4}, {m[2], 1}, {m[2], 5}, {m[2], 3}}, gh_red);
    estimate<g>(f, {{m[1], 3}, {m[3], 3}, {m[0], 3}, {m[4], 3}, {m[2], 3}}, gv_red);
    estimate<g>(f, {{m[3], 1}, {m[3], 3}, {m[3], 0}, {m[3], 4}, {m[3], 2}}, gh_blue);
    estimate<g>(f, {{m[2], 2}, {m[4], 2}, {m[1], 2}, {m[5], 2}, {m[3], 2}}, gv_blue);
    // Green site (r, c): red along the row, blue along the column; green site
    // (r+1, c+1): red along the column, blue along the row.
    estimate<g>(f, {{m[2], 1}, {m[2], 3}, {m[2], 0}, {m[2], 4}, {m[2], 2}}, red_even);
    estimate<g>(f, {{m[2], 3}, {m[4], 3}, {m[1], 3}, {m[5], 3}, {m[3], 3}}, red_odd);
    estimate<g>(f, {{m[1], 2}, {m[3], 2}, {m[0], 2}, {m[4], 2}, {m[2], 2}}, blue_even);
    estimate<g>(f, {{m[3], 2}, {m[3], 4}, {m[3], 1}, {m[3], 5}, {m[3], 3}}, blue_odd);

    uint16_t* green0 = green->row(r);
    uint16_t* green1 = green->row(r + 1);
    uint16_t* red0 = red->row(r);
    uint16_t* red1 = red->row(r + 1);
    uint16_t* blue0 = blue->row(r);
    uint16_t* blue1 = blue->row(r + 1);
    zok::store_even(green0, gh_red, cells);
    zok::store_odd(green0, gv_red, cells);
    zok::store_even(green1, gh_blue, cells);
    zok::store_odd(green1, gv_blue, cells);
    zok::gradient_rows(m[2] + 1, m[3], gh_red, ring_h_[3], ring_v_[3], prev_vdiff.data(), cells);
    // The own samples of the red and blue sites.
    for (uint32_t c = 0; c + 1 < width; c += 2) {
        red0[c + 1] = m[2][c + 1];
        blue1[c] = m[3][c];
    }
    zok::store_even(red0, red_even, cells);
    zok::store_odd(red1, red_odd, cells);
    zok::store_even(blue0, blue_even, cells);
    zok::store_odd(blue1, blue_odd, cells);
}

// Decision of row pair d: green restored at the green sites, chosen at the red
// and blue sites together with the other colour there.
void zok_hw::stage_d(uint32_t d) {
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(d);
    const uint32_t cells = width / 2;
    int32_t* h = estimates_.data();
    int32_t* v = h + 2 * cells;
    int32_t* chosen = v + 2 * cells;
    int32_t* blue_h = chosen + 2 * cells;
    int32_t* blue_v = blue_h + cells;
    int32_t* red_h = blue_v + cells;
    int32_t* red_v = red_h + cells;
    int32_t* blue_out = red_v + cells;
    int32_t* red_out = blue_out + cells;
    zok::window_sums_of(col_index.data(), width, ring_h_, h);
    zok::window_sums_of(col_index.data(), width, ring_v_, v);
    uint16_t* green0 = green->row(d);
    uint16_t* green1 = green->row(d + 1);
    // The parked estimates: Gh, Gv of the red site at (d, c), (d, c+1), of
    // the blue site at (d+1, c), (d+1, c+1).
    zok::decide_cells(h, v, green0, green0 + 1, green1, green1 + 1, threshold, chosen,
                      flag_row_.data(), cells);

    const uint16_t* red_up = red->row(e[1]);
    const uint16_t* red0 = red->row(e[2]);
    uint16_t* red1 = red->row(e[3]);
    const uint16_t* red_down = red->row(e[4]);
    const uint16_t* blue_up = blue->row(e[1]);
    uint16_t* blue0 = blue->row(e[2]);
    const uint16_t* blue1 = blue->row(e[3]);
    const uint16_t* blue_down = blue->row(e[4]);
    constexpr zok::Formula f = zok::Formula::color_difference;
    constexpr zok::Estimator c = &zok::Estimators1A::color;
    // Blue at the red site (d, c+1) from the red guide, red at the blue site
    // (d+1, c) from the blue guide, along the row and the column.
    estimate<c>(f, {{blue0, 2}, {blue0, 4}, {red0, 2}, {red0, 4}, {red0, 3}}, blue_h);
    estimate<c>(f, {{blue_up, 3}, {blue1, 3}, {red_up, 3}, {red1, 3}, {red0, 3}}, blue_v);
    estimate<c>(f, {{red1, 1}, {red1, 3}, {blue1, 1}, {blue1, 3}, {blue1, 2}}, red_h);
    estimate<c>(f, {{red0, 2}, {red_down, 2}, {blue0, 2}, {blue_down, 2}, {blue1, 2}}, red_v);
    const uint8_t* flags = flag_row_.data();
    zok::pick_cells(flags + 1, blue_h, blue_v, blue_out, cells);
    zok::pick_cells(flags, red_h, red_v, red_out, cells);

    const uint16_t* m0 = mosaic_row(d);
    const uint16_t* m1 = mosaic_row(d + 1);
    std::copy(m0, m0 + width, green0);
    std::copy(m1, m1 + width, green1);
    zok::store_odd(green0, chosen, cells);
    zok::store_even(green1, chosen + cells, cells);
    zok::store_odd(blue0, blue_out, cells);
    zok::store_even(red1, red_out, cells);
}
