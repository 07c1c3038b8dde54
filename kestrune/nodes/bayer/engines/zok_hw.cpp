#include "nodes/bayer/engines/zok_hw.h"

#include <algorithm>
#include <cstdlib>

#include "nodes/bayer/engines/zok_common.h"

namespace {

// Rows -2 ... +3 of a row pair through its index group, with the samples
// converted by the input table on the fly.
struct MosaicRows {
    const uint16_t* row[6];
    const uint16_t* lut;
    int32_t at(int i, uint32_t c) const { return lut[row[i][c]]; }
};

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
        buffer_width_ = width;
        buffer_height_ = height;
    }
    reset_rings();
    return 1;
}

void zok_hw::reset_rings() {
    std::fill(h_rows.begin(), h_rows.end(), 0);
    std::fill(v_rows.begin(), v_rows.end(), 0);
    std::fill(prev_vdiff.begin(), prev_vdiff.end(), 0);
    for (int i = 0; i < 4; ++i) {
        ring_h_[i] = h_rows.data() + static_cast<size_t>(i) * width;
        ring_v_[i] = v_rows.data() + static_cast<size_t>(i) * width;
    }
}

void zok_hw::run(int convert_input, int convert_output) {
    if (convert_input) {
        split_bayer();
    }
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

// Green estimates parked in the green plane, gradients, and red and blue at
// the green sites of row pair r.
void zok_hw::stage_e(uint32_t r) {
    const int32_t max = internal_max;
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(r);
    MosaicRows m{{bayer->row(e[0]), bayer->row(e[1]), bayer->row(e[2]), bayer->row(e[3]),
                  bayer->row(e[4]), bayer->row(e[5])},
                 lut_in.data()};
    uint16_t* green0 = green->row(r);
    uint16_t* green1 = green->row(r + 1);
    uint16_t* red0 = red->row(r);
    uint16_t* red1 = red->row(r + 1);
    uint16_t* blue0 = blue->row(r);
    uint16_t* blue1 = blue->row(r + 1);
    int32_t* hw = ring_h_[3];
    int32_t* vw = ring_v_[3];
    int32_t* vdiff = prev_vdiff.data();
    int32_t prev_h_red = 0;
    int32_t prev_h_blue = 0;
    for (uint32_t c = 0; c + 1 < width; c += 2) {
        const uint16_t* k = col_index.data() + 4 * static_cast<size_t>(c);
        // Row r is m.row[2], row r+1 is m.row[3].
        const int32_t m_red = m.at(2, c + 1);
        const int32_t m_blue = m.at(3, c);
        const int32_t gh_red =
            interpolate(m.at(2, k[1]), m.at(2, c), m_red, m.at(2, k[4]), m.at(2, k[5]), max);
        const int32_t gv_red =
            interpolate(m.at(0, c + 1), m.at(1, c + 1), m_red, m.at(3, c + 1), m.at(4, c + 1), max);
        const int32_t gh_blue =
            interpolate(m.at(3, k[0]), m.at(3, k[1]), m_blue, m.at(3, c + 1), m.at(3, k[4]), max);
        const int32_t gv_blue =
            interpolate(m.at(1, c), m.at(2, c), m_blue, m.at(4, c), m.at(5, c), max);
        green0[c] = static_cast<uint16_t>(gh_red);
        green0[c + 1] = static_cast<uint16_t>(gv_red);
        green1[c] = static_cast<uint16_t>(gh_blue);
        green1[c + 1] = static_cast<uint16_t>(gv_blue);

        const int32_t dh_red = m_red - gh_red;
        const int32_t dv_red = m_red - gv_red;
        const int32_t dh_blue = m_blue - gh_blue;
        const int32_t dv_blue = m_blue - gv_blue;
        hw[c + 1] = std::abs(dh_red - prev_h_red);
        hw[c] = std::abs(dh_blue - prev_h_blue);
        prev_h_red = dh_red;
        prev_h_blue = dh_blue;
        vw[c + 1] = std::abs(dv_red - vdiff[c + 1]);
        vw[c] = std::abs(dv_blue - vdiff[c]);
        vdiff[c + 1] = dv_red;
        vdiff[c] = dv_blue;

        // Green site (r, c): red along the row, blue along the column; green
        // site (r+1, c+1): red along the column, blue along the row.
        red0[c] = static_cast<uint16_t>(
            interpolate(m.at(2, k[0]), m.at(2, k[1]), m.at(2, c), m_red, m.at(2, k[4]), max));
        red0[c + 1] = static_cast<uint16_t>(m_red);
        red1[c + 1] = static_cast<uint16_t>(interpolate(
            m.at(1, c + 1), m.at(2, c + 1), m.at(3, c + 1), m.at(4, c + 1), m.at(5, c + 1), max));
        blue0[c] = static_cast<uint16_t>(
            interpolate(m.at(0, c), m.at(1, c), m.at(2, c), m_blue, m.at(4, c), max));
        blue1[c] = static_cast<uint16_t>(m_blue);
        blue1[c + 1] = static_cast<uint16_t>(
            interpolate(m.at(3, k[1]), m_blue, m.at(3, c + 1), m.at(3, k[4]), m.at(3, k[5]), max));
    }
}

// Decision of row pair d: green restored at the green sites, chosen at the red
// and blue sites together with the other colour there.
void zok_hw::stage_d(uint32_t d) {
    const int32_t max = internal_max;
    const int32_t limit = threshold;
    const uint16_t* lut = lut_in.data();
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(d);
    zok::WindowSums horizontal(ring_h_[0], ring_h_[1], ring_h_[2]);
    zok::WindowSums vertical(ring_v_[0], ring_v_[1], ring_v_[2]);
    const uint16_t* m0 = bayer->row(d);
    const uint16_t* m1 = bayer->row(d + 1);
    uint16_t* green0 = green->row(d);
    uint16_t* green1 = green->row(d + 1);
    const uint16_t* red_up = red->row(e[1]);
    const uint16_t* red0 = red->row(e[2]);
    uint16_t* red1 = red->row(e[3]);
    const uint16_t* red_down = red->row(e[4]);
    const uint16_t* blue_up = blue->row(e[1]);
    uint16_t* blue0 = blue->row(e[2]);
    const uint16_t* blue1 = blue->row(e[3]);
    const uint16_t* blue_down = blue->row(e[4]);
    using Colour = zok::Estimators1A;
    for (uint32_t c = 0; c + 1 < width; c += 2) {
        const uint16_t* k = col_index.data() + 4 * static_cast<size_t>(c);
        int32_t h_red, h_blue, v_red, v_blue;
        horizontal.next(k, h_red, h_blue);
        vertical.next(k, v_red, v_blue);
        const int32_t gh_red = green0[c];
        const int32_t gv_red = green0[c + 1];
        const int32_t gh_blue = green1[c];
        const int32_t gv_blue = green1[c + 1];
        green0[c] = lut[m0[c]];
        green1[c + 1] = lut[m1[c + 1]];

        // Red site (d, c+1): blue from the red guide.
        const int32_t q_red = red0[c + 1];
        auto blue_h = [&] {
            return Colour::color(blue0[c], blue0[k[4]], red0[c], red0[k[4]], q_red, max);
        };
        auto blue_v = [&] {
            return Colour::color(blue_up[c + 1], blue1[c + 1], red_up[c + 1], red1[c + 1], q_red,
                                 max);
        };
        switch (zok::decide_direction(h_red, v_red, limit)) {
            case 0:
                green0[c + 1] = static_cast<uint16_t>(gh_red);
                blue0[c + 1] = static_cast<uint16_t>(blue_h());
                break;
            case 1:
                green0[c + 1] = static_cast<uint16_t>(gv_red);
                blue0[c + 1] = static_cast<uint16_t>(blue_v());
                break;
            default:
                green0[c + 1] = static_cast<uint16_t>((gh_red + gv_red + 1) >> 1);
                blue0[c + 1] = static_cast<uint16_t>((blue_v() + blue_h() + 1) >> 1);
                break;
        }
        // Blue site (d+1, c): red from the blue guide.
        const int32_t q_blue = blue1[c];
        auto red_h = [&] {
            return Colour::color(red1[k[1]], red1[c + 1], blue1[k[1]], blue1[c + 1], q_blue, max);
        };
        auto red_v = [&] {
            return Colour::color(red0[c], red_down[c], blue0[c], blue_down[c], q_blue, max);
        };
        switch (zok::decide_direction(h_blue, v_blue, limit)) {
            case 0:
                green1[c] = static_cast<uint16_t>(gh_blue);
                red1[c] = static_cast<uint16_t>(red_h());
                break;
            case 1:
                green1[c] = static_cast<uint16_t>(gv_blue);
                red1[c] = static_cast<uint16_t>(red_v());
                break;
            default:
                green1[c] = static_cast<uint16_t>((gh_blue + gv_blue + 1) >> 1);
                red1[c] = static_cast<uint16_t>((red_v() + red_h() + 1) >> 1);
                break;
        }
    }
}
