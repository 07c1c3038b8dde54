#include "nodes/bayer/engines/zok_lowmem.h"

#include <algorithm>
#include <cstdlib>

#include "nodes/bayer/engines/zok_common.h"

int zok_lowmem::init(DebayerPlane* bayer_plane, DebayerPlane* red_plane, DebayerPlane* green_plane,
                     DebayerPlane* blue_plane, uint8_t in, uint8_t internal, uint8_t out,
                     uint8_t bits, uint32_t threshold_value) {
    threshold = limit_threshold(threshold_value);
    if (!set_planes(bayer_plane, red_plane, green_plane, blue_plane) || !check_size(4, 8) ||
        !set_domains(in, internal, out, bits)) {
        return 0;
    }
    if (width != buffer_width_ || height != buffer_height_) {
        h_rows.assign(4 * static_cast<size_t>(width), 0);
        v_rows.assign(4 * static_cast<size_t>(width), 0);
        flag_rows.assign(3 * static_cast<size_t>(width), 0);
        prev_vdiff.assign(width, 0);
        col_index.assign(4 * static_cast<size_t>(width), 0);
        row_index.assign(4 * static_cast<size_t>(height), 0);
        zok::fill_index_table(col_index.data(), width);
        zok::fill_index_table(row_index.data(), height);
        lanes_.resize(2 * static_cast<size_t>(width));
        buffer_width_ = width;
        buffer_height_ = height;
    }
    reset_rings();
    return 1;
}

void zok_lowmem::reset_rings() {
    std::fill(h_rows.begin(), h_rows.end(), 0);
    std::fill(v_rows.begin(), v_rows.end(), 0);
    std::fill(flag_rows.begin(), flag_rows.end(), 0);
    std::fill(prev_vdiff.begin(), prev_vdiff.end(), 0);
    for (int i = 0; i < 4; ++i) {
        ring_h_[i] = h_rows.data() + static_cast<size_t>(i) * width;
        ring_v_[i] = v_rows.data() + static_cast<size_t>(i) * width;
    }
    for (int i = 0; i < 3; ++i) {
        ring_f_[i] = flag_rows.data() + static_cast<size_t>(i) * width;
    }
}

void zok_lowmem::rotate() {
    std::rotate(ring_h_, ring_h_ + 1, ring_h_ + 4);
    std::rotate(ring_v_, ring_v_ + 1, ring_v_ + 4);
    std::rotate(ring_f_, ring_f_ + 1, ring_f_ + 3);
}

void zok_lowmem::run(int convert_input, int convert_output) {
    if (convert_input) {
        split_bayer();
    }
    if (variant == 0) {
        run_pipeline<zok::Estimators1A>();
    } else {
        run_pipeline<zok::Estimators1B>();
    }
    if (convert_output) {
        apply_output_lut();
    }
}

template <class Estimators>
void zok_lowmem::run_pipeline() {
    // Every run starts from zeroed rings, as after init.
    reset_rings();
    // Stages per step k: E for row pair k, D for k-4, G for k-6, X for k-8.
    // Within a step no stage reads what another one writes at a later cell,
    // so each stage sweeps its whole row pair in turn.
    for (uint32_t k = 0; k <= static_cast<uint32_t>(height) + 6; k += 2) {
        if (k < height) {
            if constexpr (Estimators::kBatched) {
                stage_e_batched<Estimators>(k);
            } else {
                stage_e<Estimators>(k);
            }
        }
        if (k >= 4 && k < static_cast<uint32_t>(height) + 4) {
            stage_d(k - 4);
        }
        if (k >= 6 && k < static_cast<uint32_t>(height) + 6) {
            if constexpr (Estimators::kBatched) {
                stage_g_batched<Estimators>(k - 6);
            } else {
                stage_g<Estimators>(k - 6);
            }
        }
        if (k >= 8) {
            if constexpr (Estimators::kBatched) {
                stage_x_batched<Estimators>(k - 8);
            } else {
                stage_x<Estimators>(k - 8);
            }
        }
        rotate();
    }
}

// Green estimates of both sites of row pair r (parked in the red and blue
// planes at the green sites) and their gradient rows.
template <class Estimators>
void zok_lowmem::stage_e(uint32_t r) {
    const int32_t max = internal_max;
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(r);
    const uint16_t* red0 = red->row(e[0]);
    uint16_t* red2 = red->row(e[2]);
    uint16_t* red3 = red->row(e[3]);
    const uint16_t* red4 = red->row(e[4]);
    const uint16_t* green1 = green->row(e[1]);
    const uint16_t* green2 = green->row(e[2]);
    const uint16_t* green3 = green->row(e[3]);
    const uint16_t* green4 = green->row(e[4]);
    const uint16_t* blue1 = blue->row(e[1]);
    uint16_t* blue2 = blue->row(e[2]);
    uint16_t* blue3 = blue->row(e[3]);
    const uint16_t* blue5 = blue->row(e[5]);
    int32_t* hw = ring_h_[3];
    int32_t* vw = ring_v_[3];
    int32_t* vdiff = prev_vdiff.data();
    int32_t prev_h_red = 0;
    int32_t prev_h_blue = 0;
    for (uint32_t c = 0; c + 1 < width; c += 2) {
        const uint16_t* k = col_index.data() + 4 * static_cast<size_t>(c);
        const int32_t p_red = red2[c + 1];
        const int32_t gh_red =
            Estimators::green(green2[c], green2[k[4]], red2[k[1]], red2[k[5]], p_red, max);
        const int32_t gv_red =
            Estimators::green(green1[c + 1], green3[c + 1], red0[c + 1], red4[c + 1], p_red, max);
        const int32_t p_blue = blue3[c];
        const int32_t gh_blue =
            Estimators::green(green3[k[1]], green3[c + 1], blue3[k[0]], blue3[k[4]], p_blue, max);
        const int32_t gv_blue =
            Estimators::green(green2[c], green4[c], blue1[c], blue5[c], p_blue, max);
        red2[c] = static_cast<uint16_t>(gh_red);
        blue2[c] = static_cast<uint16_t>(gv_red);
        red3[c + 1] = static_cast<uint16_t>(gh_blue);
        blue3[c + 1] = static_cast<uint16_t>(gv_blue);

        const int32_t dh_red = p_red - gh_red;
        const int32_t dv_red = p_red - gv_red;
        const int32_t dh_blue = p_blue - gh_blue;
        const int32_t dv_blue = p_blue - gv_blue;
        hw[c + 1] = std::abs(dh_red - prev_h_red);
        hw[c] = std::abs(dh_blue - prev_h_blue);
        prev_h_red = dh_red;
        prev_h_blue = dh_blue;
        vw[c + 1] = std::abs(dv_red - vdiff[c + 1]);
        vw[c] = std::abs(dv_blue - vdiff[c]);
        vdiff[c + 1] = dv_red;
        vdiff[c] = dv_blue;
    }
}

// Green decision of row pair d from the window rows of pairs d-2, d, d+2.
void zok_lowmem::stage_d(uint32_t d) {
    const int32_t limit = threshold;
    zok::WindowSums horizontal(ring_h_[0], ring_h_[1], ring_h_[2]);
    zok::WindowSums vertical(ring_v_[0], ring_v_[1], ring_v_[2]);
    uint8_t* flags = ring_f_[2];
    const uint16_t* red0 = red->row(d);
    const uint16_t* red1 = red->row(d + 1);
    const uint16_t* blue0 = blue->row(d);
    const uint16_t* blue1 = blue->row(d + 1);
    uint16_t* green0 = green->row(d);
    uint16_t* green1 = green->row(d + 1);
    for (uint32_t c = 0; c + 1 < width; c += 2) {
        const uint16_t* k = col_index.data() + 4 * static_cast<size_t>(c);
        int32_t h_red, h_blue, v_red, v_blue;
        horizontal.next(k, h_red, h_blue);
        vertical.next(k, v_red, v_blue);
        auto decide = [limit](int32_t h, int32_t v, int32_t gh, int32_t gv, uint16_t& out,
                              uint8_t& flag) {
            flag = zok::decide_direction(h, v, limit);
            const int32_t chosen = flag == 1 ? gv : gh;
            out = static_cast<uint16_t>(flag == 2 ? (gh + gv + 1) >> 1 : chosen);
        };
        decide(h_red, v_red, red0[c], blue0[c], green0[c + 1], flags[c + 1]);
        decide(h_blue, v_blue, red1[c + 1], blue1[c + 1], green1[c], flags[c]);
    }
}

// Red and blue at the green sites of row pair g.
template <class Estimators>
void zok_lowmem::stage_g(uint32_t g) {
    const int32_t max = internal_max;
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(g);
    uint16_t* red2 = red->row(e[2]);
    uint16_t* red3 = red->row(e[3]);
    const uint16_t* red4 = red->row(e[4]);
    const uint16_t* green1 = green->row(e[1]);
    const uint16_t* green2 = green->row(e[2]);
    const uint16_t* green3 = green->row(e[3]);
    const uint16_t* green4 = green->row(e[4]);
    const uint16_t* blue1 = blue->row(e[1]);
    uint16_t* blue2 = blue->row(e[2]);
    uint16_t* blue3 = blue->row(e[3]);
    for (uint32_t c = 0; c + 1 < width; c += 2) {
        const uint16_t* k = col_index.data() + 4 * static_cast<size_t>(c);
        red2[c] = static_cast<uint16_t>(Estimators::color(red2[k[1]], red2[c + 1], green2[k[1]],
                                                          green2[c + 1], green2[c], max));
        red3[c + 1] = static_cast<uint16_t>(Estimators::color(
            red2[c + 1], red4[c + 1], green2[c + 1], green4[c + 1], green3[c + 1], max));
        blue2[c] = static_cast<uint16_t>(
            Estimators::color(blue1[c], blue3[c], green1[c], green3[c], green2[c], max));
        blue3[c + 1] = static_cast<uint16_t>(
            Estimators::color(blue3[c], blue3[k[4]], green3[c], green3[k[4]], green3[c + 1], max));
    }
}

// Blue at the red sites and red at the blue sites of row pair x, along the
// direction its flags chose.
template <class Estimators>
void zok_lowmem::stage_x(uint32_t x) {
    const int32_t max = internal_max;
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(x);
    const uint8_t* flags = ring_f_[0];
    const uint16_t* red1 = red->row(e[1]);
    const uint16_t* red2 = red->row(e[2]);
    uint16_t* red3 = red->row(e[3]);
    const uint16_t* red4 = red->row(e[4]);
    const uint16_t* blue1 = blue->row(e[1]);
    uint16_t* blue2 = blue->row(e[2]);
    const uint16_t* blue3 = blue->row(e[3]);
    const uint16_t* blue4 = blue->row(e[4]);
    auto pick = [](uint8_t flag, int32_t along_h, int32_t along_v) {
        const int32_t chosen = flag == 1 ? along_v : along_h;
        return static_cast<uint16_t>(flag == 2 ? (along_h + along_v + 1) >> 1 : chosen);
    };
    for (uint32_t c = 0; c + 1 < width; c += 2) {
        const uint16_t* k = col_index.data() + 4 * static_cast<size_t>(c);
        const int32_t q_red = red2[c + 1];
        const int32_t blue_h =
            Estimators::color(blue2[c], blue2[k[4]], red2[c], red2[k[4]], q_red, max);
        const int32_t blue_v =
            Estimators::color(blue1[c + 1], blue3[c + 1], red1[c + 1], red3[c + 1], q_red, max);
        const int32_t q_blue = blue3[c];
        const int32_t red_h =
            Estimators::color(red3[k[1]], red3[c + 1], blue3[k[1]], blue3[c + 1], q_blue, max);
        const int32_t red_v = Estimators::color(red2[c], red4[c], blue2[c], blue4[c], q_blue, max);
        blue2[c + 1] = pick(flags[c + 1], blue_h, blue_v);
        red3[c] = pick(flags[c], red_h, red_v);
    }
}

template <class Estimators>
void zok_lowmem::stage_e_batched(uint32_t r) {
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(r);
    const uint16_t* red0 = red->row(e[0]);
    uint16_t* red2 = red->row(e[2]);
    uint16_t* red3 = red->row(e[3]);
    const uint16_t* red4 = red->row(e[4]);
    const uint16_t* green1 = green->row(e[1]);
    const uint16_t* green2 = green->row(e[2]);
    const uint16_t* green3 = green->row(e[3]);
    const uint16_t* green4 = green->row(e[4]);
    const uint16_t* blue1 = blue->row(e[1]);
    uint16_t* blue2 = blue->row(e[2]);
    uint16_t* blue3 = blue->row(e[3]);
    const uint16_t* blue5 = blue->row(e[5]);
    int32_t* g1 = lanes_.in[0].data();
    int32_t* g2 = lanes_.in[1].data();
    int32_t* p1 = lanes_.in[2].data();
    int32_t* p2 = lanes_.in[3].data();
    int32_t* p = lanes_.in[4].data();
    // Per cell: Gh and Gv of the red site (r, c+1), Gh and Gv of the blue site
    // (r+1, c).
    for (uint32_t c = 0, j = 0; c + 1 < width; c += 2, j += 4) {
        const uint16_t* k = col_index.data() + 4 * static_cast<size_t>(c);
        g1[j] = green2[c], g2[j] = green2[k[4]], p1[j] = red2[k[1]], p2[j] = red2[k[5]];
        g1[j + 1] = green1[c + 1], g2[j + 1] = green3[c + 1], p1[j + 1] = red0[c + 1],
               p2[j + 1] = red4[c + 1];
        p[j] = p[j + 1] = red2[c + 1];
        g1[j + 2] = green3[k[1]], g2[j + 2] = green3[c + 1], p1[j + 2] = blue3[k[0]],
               p2[j + 2] = blue3[k[4]];
        g1[j + 3] = green2[c], g2[j + 3] = green4[c], p1[j + 3] = blue1[c], p2[j + 3] = blue5[c];
        p[j + 2] = p[j + 3] = blue3[c];
    }
    const size_t n = 2 * static_cast<size_t>(width);
    zok::apply(Estimators::kGreen, lanes_, n, internal_max);
    const int32_t* estimate = lanes_.out.data();
    int32_t* hw = ring_h_[3];
    int32_t* vw = ring_v_[3];
    int32_t* vdiff = prev_vdiff.data();
    int32_t prev_h_red = 0;
    int32_t prev_h_blue = 0;
    for (uint32_t c = 0, j = 0; c + 1 < width; c += 2, j += 4) {
        const int32_t gh_red = estimate[j], gv_red = estimate[j + 1];
        const int32_t gh_blue = estimate[j + 2], gv_blue = estimate[j + 3];
        red2[c] = static_cast<uint16_t>(gh_red);
        blue2[c] = static_cast<uint16_t>(gv_red);
        red3[c + 1] = static_cast<uint16_t>(gh_blue);
        blue3[c + 1] = static_cast<uint16_t>(gv_blue);
        const int32_t p_red = p[j];
        const int32_t p_blue = p[j + 2];
        const int32_t dh_red = p_red - gh_red;
        const int32_t dv_red = p_red - gv_red;
        const int32_t dh_blue = p_blue - gh_blue;
        const int32_t dv_blue = p_blue - gv_blue;
        hw[c + 1] = std::abs(dh_red - prev_h_red);
        hw[c] = std::abs(dh_blue - prev_h_blue);
        prev_h_red = dh_red;
        prev_h_blue = dh_blue;
        vw[c + 1] = std::abs(dv_red - vdiff[c + 1]);
        vw[c] = std::abs(dv_blue - vdiff[c]);
        vdiff[c + 1] = dv_red;
        vdiff[c] = dv_blue;
    }
}

// The same stages with the estimates computed a row pair at a time.
template <class Estimators>
void zok_lowmem::stage_g_batched(uint32_t g) {
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(g);
    uint16_t* red2 = red->row(e[2]);
    uint16_t* red3 = red->row(e[3]);
    const uint16_t* red4 = red->row(e[4]);
    const uint16_t* green1 = green->row(e[1]);
    const uint16_t* green2 = green->row(e[2]);
    const uint16_t* green3 = green->row(e[3]);
    const uint16_t* green4 = green->row(e[4]);
    const uint16_t* blue1 = blue->row(e[1]);
    uint16_t* blue2 = blue->row(e[2]);
    uint16_t* blue3 = blue->row(e[3]);
    int32_t* a1 = lanes_.in[0].data();
    int32_t* a2 = lanes_.in[1].data();
    int32_t* q1 = lanes_.in[2].data();
    int32_t* q2 = lanes_.in[3].data();
    int32_t* q = lanes_.in[4].data();
    // Per cell: red(g, c) along the row, red(g+1, c+1) along the column,
    // blue(g, c) along the column, blue(g+1, c+1) along the row; guide green.
    for (uint32_t c = 0, j = 0; c + 1 < width; c += 2, j += 4) {
        const uint16_t* k = col_index.data() + 4 * static_cast<size_t>(c);
        a1[j] = red2[k[1]], a2[j] = red2[c + 1], q1[j] = green2[k[1]], q2[j] = green2[c + 1],
        q[j] = green2[c];
        a1[j + 1] = red2[c + 1], a2[j + 1] = red4[c + 1], q1[j + 1] = green2[c + 1],
               q2[j + 1] = green4[c + 1], q[j + 1] = green3[c + 1];
        a1[j + 2] = blue1[c], a2[j + 2] = blue3[c], q1[j + 2] = green1[c], q2[j + 2] = green3[c],
               q[j + 2] = green2[c];
        a1[j + 3] = blue3[c], a2[j + 3] = blue3[k[4]], q1[j + 3] = green3[c],
               q2[j + 3] = green3[k[4]], q[j + 3] = green3[c + 1];
    }
    zok::apply(Estimators::kColor, lanes_, 2 * static_cast<size_t>(width), internal_max);
    const int32_t* value = lanes_.out.data();
    for (uint32_t c = 0, j = 0; c + 1 < width; c += 2, j += 4) {
        red2[c] = static_cast<uint16_t>(value[j]);
        red3[c + 1] = static_cast<uint16_t>(value[j + 1]);
        blue2[c] = static_cast<uint16_t>(value[j + 2]);
        blue3[c + 1] = static_cast<uint16_t>(value[j + 3]);
    }
}

template <class Estimators>
void zok_lowmem::stage_x_batched(uint32_t x) {
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(x);
    const uint8_t* flags = ring_f_[0];
    const uint16_t* red1 = red->row(e[1]);
    const uint16_t* red2 = red->row(e[2]);
    uint16_t* red3 = red->row(e[3]);
    const uint16_t* red4 = red->row(e[4]);
    const uint16_t* blue1 = blue->row(e[1]);
    uint16_t* blue2 = blue->row(e[2]);
    const uint16_t* blue3 = blue->row(e[3]);
    const uint16_t* blue4 = blue->row(e[4]);
    int32_t* a1 = lanes_.in[0].data();
    int32_t* a2 = lanes_.in[1].data();
    int32_t* q1 = lanes_.in[2].data();
    int32_t* q2 = lanes_.in[3].data();
    int32_t* q = lanes_.in[4].data();
    // Per cell: blue at the red site along the row and the column (guide red),
    // red at the blue site along the row and the column (guide blue).
    for (uint32_t c = 0, j = 0; c + 1 < width; c += 2, j += 4) {
        const uint16_t* k = col_index.data() + 4 * static_cast<size_t>(c);
        a1[j] = blue2[c], a2[j] = blue2[k[4]], q1[j] = red2[c], q2[j] = red2[k[4]];
        a1[j + 1] = blue1[c + 1], a2[j + 1] = blue3[c + 1], q1[j + 1] = red1[c + 1],
               q2[j + 1] = red3[c + 1];
        q[j] = q[j + 1] = red2[c + 1];
        a1[j + 2] = red3[k[1]], a2[j + 2] = red3[c + 1], q1[j + 2] = blue3[k[1]],
               q2[j + 2] = blue3[c + 1];
        a1[j + 3] = red2[c], a2[j + 3] = red4[c], q1[j + 3] = blue2[c], q2[j + 3] = blue4[c];
        q[j + 2] = q[j + 3] = blue3[c];
    }
    zok::apply(Estimators::kColor, lanes_, 2 * static_cast<size_t>(width), internal_max);
    const int32_t* value = lanes_.out.data();
    auto pick = [](uint8_t flag, int32_t along_h, int32_t along_v) {
        const int32_t chosen = flag == 1 ? along_v : along_h;
        return static_cast<uint16_t>(flag == 2 ? (along_h + along_v + 1) >> 1 : chosen);
    };
    for (uint32_t c = 0, j = 0; c + 1 < width; c += 2, j += 4) {
        blue2[c + 1] = pick(flags[c + 1], value[j], value[j + 1]);
        red3[c] = pick(flags[c], value[j + 2], value[j + 3]);
    }
}

template void zok_lowmem::run_pipeline<zok::Estimators1A>();
template void zok_lowmem::run_pipeline<zok::Estimators1B>();
template void zok_lowmem::run_pipeline<zok::EstimatorsMix1A>();
template void zok_lowmem::run_pipeline<zok::EstimatorsMix1B>();
template void zok_lowmem::run_pipeline<zok::EstimatorsMix1C>();

uint16_t zok_lowmem::green_h(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& site,
                             const DebayerPlane& green_plane) const {
    return variant == 0 ? zok::read_green<zok::Estimators1A>(rows, cols, site, green_plane, false,
                                                             internal_max)
                        : zok::read_green<zok::Estimators1B>(rows, cols, site, green_plane, false,
                                                             internal_max);
}

uint16_t zok_lowmem::green_v(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& site,
                             const DebayerPlane& green_plane) const {
    return variant == 0 ? zok::read_green<zok::Estimators1A>(rows, cols, site, green_plane, true,
                                                             internal_max)
                        : zok::read_green<zok::Estimators1B>(rows, cols, site, green_plane, true,
                                                             internal_max);
}

uint16_t zok_lowmem::color_h(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& plane,
                             const DebayerPlane& guide) const {
    return zok::read_color<zok::Estimators1A>(rows, cols, plane, guide, false, internal_max);
}

uint16_t zok_lowmem::color_v(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& plane,
                             const DebayerPlane& guide) const {
    return zok::read_color<zok::Estimators1A>(rows, cols, plane, guide, true, internal_max);
}

namespace {
// Average across the smaller difference when the two differ by at least a
// quarter of the threshold, else the mean of all four.
uint16_t directed_average(int32_t first1, int32_t first2, int32_t second1, int32_t second2,
                          int32_t threshold, int32_t max) {
    const int32_t d1 = std::abs(first1 - first2);
    const int32_t d2 = std::abs(second1 - second2);
    int32_t value;
    if (std::abs(d1 - d2) >= (threshold >> 2)) {
        value = d1 >= d2 ? (second1 + second2 + 1) >> 1 : (first1 + first2 + 1) >> 1;
    } else {
        value = (first1 + first2 + second1 + second2 + 2) >> 2;
    }
    return static_cast<uint16_t>(std::min(value, max));
}
}  // namespace

uint16_t zok_lowmem::green_grad(const uint16_t* rows, const uint16_t* cols,
                                const DebayerPlane& green_plane) const {
    const uint32_t r = rows[2];
    const uint32_t t = cols[2];
    return directed_average(green_plane.at(r, cols[1]), green_plane.at(r, cols[3]),
                            green_plane.at(rows[1], t), green_plane.at(rows[3], t), threshold,
                            internal_max);
}

uint16_t zok_lowmem::color_diag(const uint16_t* rows, const uint16_t* cols,
                                const DebayerPlane& plane) const {
    return directed_average(plane.at(rows[1], cols[1]), plane.at(rows[3], cols[3]),
                            plane.at(rows[1], cols[3]), plane.at(rows[3], cols[1]), threshold,
                            internal_max);
}
