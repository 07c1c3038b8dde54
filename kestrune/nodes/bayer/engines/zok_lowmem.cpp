#include "nodes/bayer/engines/zok_lowmem.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "nodes/bayer/SampleScaling.h"
#include "nodes/bayer/engines/zok_common.h"

namespace {

std::atomic<bool> gathersAllowed{true};

#ifdef __SSE2__
// to[c] = lut[from[c]] for a table of 65,536 entries, sixteen samples at a
// time; returns the first sample left. Each lane loads the 32 bits that end
// with its entry (entries i-1 and i), so no load leaves the table; entry 0
// comes from the fill value.
__attribute__((target("avx512f"))) uint32_t map_full_table_avx512(const uint16_t* lut,
                                                                  const uint16_t* from,
                                                                  uint16_t* to, uint32_t n) {
    const __m512i first = _mm512_set1_epi32(static_cast<int32_t>(uint32_t(lut[0]) << 16));
    const __m512i one = _mm512_set1_epi32(1);
    // The full masks keep the compiler off undefined pass-through vectors.
    const __mmask16 all = 0xffff;
    uint32_t c = 0;
    for (; c + 16 <= n; c += 16) {
        const __m512i index = _mm512_maskz_cvtepu16_epi32(
            all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + c)));
        const __mmask16 inside = _mm512_test_epi32_mask(index, index);
        const __m512i pairs =
            _mm512_mask_i32gather_epi32(first, inside, _mm512_sub_epi32(index, one), lut, 2);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(to + c),
            _mm512_maskz_cvtepi32_epi16(all, _mm512_maskz_srli_epi32(all, pairs, 16)));
    }
    return c;
}
#endif

// Maps n samples through a table of 65,536 entries.
void map_full_table(const uint16_t* lut, const uint16_t* from, uint16_t* to, uint32_t n) {
    uint32_t c = 0;
#ifdef __SSE2__
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    if (avx512 && gathersAllowed.load(std::memory_order_relaxed)) {
        c = map_full_table_avx512(lut, from, to, n);
    }
#endif
    for (; c < n; ++c) {
        to[c] = lut[from[c]];
    }
}

}  // namespace

void zok_lowmem::allow_gathers(bool allowed) {
    gathersAllowed.store(allowed, std::memory_order_relaxed);
}

int zok_lowmem::init(DebayerPlane* bayer_plane, DebayerPlane* red_plane, DebayerPlane* green_plane,
                     DebayerPlane* blue_plane, uint8_t in, uint8_t internal, uint8_t out,
                     uint8_t bits, uint32_t threshold_value) {
    threshold = limit_threshold(threshold_value);
    if (!set_planes(bayer_plane, red_plane, green_plane, blue_plane) || !check_size(4, 8) ||
        !set_domains(in, internal, out, bits)) {
        return 0;
    }
    if (width != buffer_width_ || height != buffer_height_) {
        zok::RingTables{h_rows, v_rows, prev_vdiff, col_index, row_index}.size_for(width, height);
        flag_rows.assign(3 * static_cast<size_t>(width), 0);
        lanes_.resize(2 * static_cast<size_t>(width));
        input_copies_.assign(2 * static_cast<size_t>(width), 0);
        buffer_width_ = width;
        buffer_height_ = height;
    }
    reset_rings();
    return 1;
}

void zok_lowmem::reserve(uint32_t width, uint32_t height) {
    const size_t w = width;
    for (std::vector<int32_t>* buffer : {&h_rows, &v_rows}) {
        buffer->reserve(4 * w);
    }
    prev_vdiff.reserve(w);
    col_index.reserve(4 * w);
    row_index.reserve(4 * static_cast<size_t>(height));
    flag_rows.reserve(3 * w);
    for (std::vector<int32_t>& lane : lanes_.in) {
        lane.reserve(2 * w);
    }
    lanes_.out.reserve(2 * w);
    input_copies_.reserve(2 * w);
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
    if (variant == 0) {
        run_pipeline<zok::Estimators1A>(convert_input != 0, convert_output != 0);
    } else {
        run_pipeline<zok::Estimators1B>(convert_input != 0, convert_output != 0);
    }
}

template <class Estimators>
void zok_lowmem::run_pipeline(bool split_input, bool map_output) {
    // Every run starts from zeroed rings, as after init.
    reset_rings();
    const bool ring = has_output_rows_ && output_rows_.ring;
    row_mask_ = ring ? kRingRows - 1 : ~0u;
    const bool split = split_input || ring;
    const uint32_t h = height;
    const bool map = map_output && !output_is_identity();
    // Pairs go out right after their last use: through the table in place,
    // or to the output rows when they are set.
    const bool emit = map || has_output_rows_;
    auto emit_pair = [&](uint32_t r) {
        if (has_output_rows_) {
            store_output_pair(r, map);
        } else {
            map_output_pair(r);
        }
    };
    // Stages per step k: E for row pair k, D for k-4, G for k-6, X for k-8.
    // Within a step no stage reads what another one writes at a later cell,
    // and no stage reads what it writes itself, so each stage computes its
    // whole row pair before it stores. Step k reaches down to pair k+2 (E's
    // rows k-2 ... k+3) and back to pair k-10 (X's rows k-9 ... k-6), which
    // goes out after it: 14 rows live, reflected rows at the edges included,
    // so a ring of 16 keeps them apart.
    constexpr uint32_t kLastUse = 10;
    const bool claims = has_output_rows_ && row_claim_.claim != nullptr;
    auto claim = [&](uint32_t read_end) {
        const uint32_t end = row_claim_.claim(row_claim_.context, std::min(read_end, h));
        output_rows_.end = std::min(output_rows_.end, end);
        input_scaling_.end =
            std::min(input_scaling_.end, end > kReachAbove ? end - kReachAbove : 0u);
    };
    if (claims) {
        claim(2);
    }
    if (split) {
        split_pair(0);
    }
    for (uint32_t k = 0; k <= h + 6; k += 2) {
        if (claims) {
            claim(k + 4);
        }
        if (split && k + 2 < h) {
            split_pair(k + 2);
        }
        if (k < h) {
            stage_e<Estimators>(k);
        }
        if (k >= 4 && k < h + 4) {
            stage_d(k - 4);
        }
        if (k >= 6 && k < h + 6) {
            stage_g<Estimators>(k - 6);
        }
        if (k >= 8) {
            stage_x<Estimators>(k - 8);
        }
        rotate();
        if (emit && k >= kLastUse) {
            emit_pair(k - kLastUse);
            // The steps after the last output pair feed only rows that go
            // nowhere.
            if (has_output_rows_ && k - kLastUse + 2 >= output_rows_.end) {
                return;
            }
        }
    }
    if (emit) {
        for (uint32_t r = h + 8 - kLastUse; r < h; r += 2) {
            emit_pair(r);
        }
    }
}

// What split_bayer does for rows r and r+1, written a cell (two samples) at
// a time: green and red (blue and green) from the mosaic, zero between.
void zok_lowmem::split_pair(uint32_t r) {
    const uint16_t* lut = lut_in.data();
    const uint32_t top = static_cast<uint32_t>(in_max);
    auto sample = [lut, top](uint32_t value) -> uint32_t {
        return lut[std::min<uint32_t>(value, top)];
    };
    // Locals, as the stores below could otherwise alias the size fields.
    const uint32_t cells = width / 2;
    const uint16_t* m0 = input_row(r, input_copies_.data());
    const uint16_t* m1 = input_row(r + 1, input_copies_.data() + width);
    uint16_t* g0 = work_row(green, r);
    uint16_t* r0 = work_row(red, r);
    uint16_t* b1 = work_row(blue, r + 1);
    uint16_t* g1 = work_row(green, r + 1);
    for (uint32_t i = 0; i < cells; ++i) {
        const uint32_t c = 2 * i;
        zok::store_cell(g0 + c, sample(m0[c]), 0);
        zok::store_cell(r0 + c, 0, sample(m0[c + 1]));
        zok::store_cell(b1 + c, sample(m1[c]), 0);
        zok::store_cell(g1 + c, 0, sample(m1[c + 1]));
    }
    std::fill_n(work_row(blue, r), 2 * cells, 0);
    std::fill_n(work_row(red, r + 1), 2 * cells, 0);
}

const uint16_t* zok_lowmem::input_row(uint32_t y, uint16_t* copy) {
    uint16_t* row = bayer->row(y);
    const int shift = input_scaling_.shift;
    if (shift == 0) {
        return row;
    }
    const int32_t n = static_cast<int32_t>(width);
    if (y >= input_scaling_.first && y < input_scaling_.end) {
        SampleScaling::scaleSamples(row, n, shift);
        if (input_scaling_.scaled != nullptr) {
            input_scaling_.scaled[y] = 1;
        }
        return row;
    }
    std::copy(row, row + n, copy);
    SampleScaling::scaleSamples(copy, n, shift);
    return copy;
}

void zok_lowmem::set_input_scaling(const InputScaling& scaling) {
    input_scaling_ = scaling;
}

void zok_lowmem::clear_input_scaling() {
    input_scaling_ = InputScaling();
}

void zok_lowmem::set_row_claim(const RowClaim& claim) {
    row_claim_ = claim;
}

void zok_lowmem::clear_row_claim() {
    row_claim_ = RowClaim();
}

bool zok_lowmem::output_is_identity() const {
    if (internal_max != 65535 || lut_out.size() != 65536) {
        return false;
    }
    for (uint32_t i = 0; i < 65536; ++i) {
        if (lut_out[i] != i) {
            return false;
        }
    }
    return true;
}

// The body of apply_output_lut for rows r and r+1.
void zok_lowmem::map_output_pair(uint32_t r) {
    const uint16_t* lut = lut_out.data();
    const uint32_t top = static_cast<uint32_t>(internal_max);
    const uint32_t n = width;
    for (DebayerPlane* plane : {red, green, blue}) {
        for (uint32_t y = r; y < r + 2; ++y) {
            uint16_t* row = work_row(plane, y);
            if (top == 65535) {
                // Every sample is inside a 65,536-entry table.
                for (uint32_t c = 0; c < n; ++c) {
                    row[c] = lut[row[c]];
                }
            } else {
                for (uint32_t c = 0; c < n; ++c) {
                    row[c] = lut[std::min<uint32_t>(row[c], top)];
                }
            }
        }
    }
}

void zok_lowmem::set_output_rows(const OutputRows& rows) {
    output_rows_ = rows;
    has_output_rows_ = true;
}

void zok_lowmem::clear_output_rows() {
    output_rows_ = OutputRows();
    has_output_rows_ = false;
}

void zok_lowmem::store_output_pair(uint32_t r, bool map) {
    const uint16_t* lut = lut_out.data();
    const uint32_t top = static_cast<uint32_t>(internal_max);
    const uint32_t n = width;
    const uint32_t first = std::max(r, output_rows_.first);
    const uint32_t end = std::min(r + 2, output_rows_.end);
    const DebayerPlane* planes[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k) {
        for (uint32_t y = first; y < end; ++y) {
            const uint16_t* from = work_row(planes[k], y);
            uint16_t* to = reinterpret_cast<uint16_t*>(
                reinterpret_cast<uint8_t*>(output_rows_.planes[k]) +
                static_cast<size_t>(y - output_rows_.first) * output_rows_.strides[k]);
            if (!map) {
                std::copy(from, from + n, to);
            } else if (top == 65535) {
                map_full_table(lut, from, to, n);
            } else {
                for (uint32_t c = 0; c < n; ++c) {
                    to[c] = lut[std::min<uint32_t>(from[c], top)];
                }
            }
        }
    }
}

template <zok::Estimator F>
void zok_lowmem::estimate(zok::Formula formula, const zok::CellInput (&in)[5], int32_t* out) const {
    zok::estimate_cells<F>(col_index.data(), width, formula, in, out, internal_max);
}

zok_lowmem::PairRows zok_lowmem::pair_rows(uint32_t r) const {
    // Slot i is the work row of index entry 4r + i: rows r-2 ... r+3, mirrored
    // at the edges.
    const uint16_t* e = row_index.data() + 4 * static_cast<size_t>(r);
    PairRows rows;
    for (int i = 0; i < 6; ++i) {
        rows.red[i] = work_row(red, e[i]);
        rows.green[i] = work_row(green, e[i]);
        rows.blue[i] = work_row(blue, e[i]);
    }
    return rows;
}

// Green estimates of both sites of row pair r (parked in the red and blue
// planes at the green sites) and their gradient rows.
template <class Estimators>
void zok_lowmem::stage_e(uint32_t r) {
    const PairRows p = pair_rows(r);
    const uint32_t cells = width / 2;
    int32_t* gh_red = lanes_.out.data();
    int32_t* gv_red = gh_red + cells;
    int32_t* gh_blue = gv_red + cells;
    int32_t* gv_blue = gh_blue + cells;
    constexpr zok::Formula f = Estimators::kGreen;
    constexpr zok::Estimator g = &Estimators::green;
    // Slots 0 ... 5 are the columns c-2 ... c+3 of the cell at c: the red site
    // is (r, c+1), the blue site (r+1, c).
    estimate<g>(f, {{p.green[2], 2}, {p.green[2], 4}, {p.red[2], 1}, {p.red[2], 5}, {p.red[2], 3}},
                gh_red);
    estimate<g>(f, {{p.green[1], 3}, {p.green[3], 3}, {p.red[0], 3}, {p.red[4], 3}, {p.red[2], 3}},
                gv_red);
    estimate<g>(f,
                {{p.green[3], 1}, {p.green[3], 3}, {p.blue[3], 0}, {p.blue[3], 4}, {p.blue[3], 2}},
                gh_blue);
    estimate<g>(f,
                {{p.green[2], 2}, {p.green[4], 2}, {p.blue[1], 2}, {p.blue[5], 2}, {p.blue[3], 2}},
                gv_blue);
    zok::store_even(p.red[2], gh_red, cells);
    zok::store_even(p.blue[2], gv_red, cells);
    zok::store_odd(p.red[3], gh_blue, cells);
    zok::store_odd(p.blue[3], gv_blue, cells);
    zok::gradient_rows(p.red[2] + 1, p.blue[3], gh_red, ring_h_[3], ring_v_[3], prev_vdiff.data(),
                       cells);
}

// Green decision of row pair d.
void zok_lowmem::stage_d(uint32_t d) {
    const uint32_t cells = width / 2;
    int32_t* h = lanes_.in[0].data();
    int32_t* v = lanes_.in[1].data();
    int32_t* chosen = lanes_.in[2].data();
    zok::window_sums_of(col_index.data(), width, ring_h_, h);
    zok::window_sums_of(col_index.data(), width, ring_v_, v);
    zok::decide_cells(h, v, work_row(red, d), work_row(blue, d), work_row(red, d + 1) + 1,
                      work_row(blue, d + 1) + 1, threshold, chosen, ring_f_[2], cells);
    zok::store_odd(work_row(green, d), chosen, cells);
    zok::store_even(work_row(green, d + 1), chosen + cells, cells);
}

// Red and blue at the green sites of row pair g.
template <class Estimators>
void zok_lowmem::stage_g(uint32_t g) {
    const PairRows p = pair_rows(g);
    const uint32_t cells = width / 2;
    int32_t* red_even = lanes_.out.data();
    int32_t* red_odd = red_even + cells;
    int32_t* blue_even = red_odd + cells;
    int32_t* blue_odd = blue_even + cells;
    constexpr zok::Formula f = Estimators::kColor;
    constexpr zok::Estimator c = &Estimators::color;
    // red(g, c) along the row, red(g+1, c+1) along the column, blue(g, c)
    // along the column, blue(g+1, c+1) along the row; guide green.
    estimate<c>(f,
                {{p.red[2], 1}, {p.red[2], 3}, {p.green[2], 1}, {p.green[2], 3}, {p.green[2], 2}},
                red_even);
    estimate<c>(f,
                {{p.red[2], 3}, {p.red[4], 3}, {p.green[2], 3}, {p.green[4], 3}, {p.green[3], 3}},
                red_odd);
    estimate<c>(f,
                {{p.blue[1], 2}, {p.blue[3], 2}, {p.green[1], 2}, {p.green[3], 2}, {p.green[2], 2}},
                blue_even);
    estimate<c>(f,
                {{p.blue[3], 2}, {p.blue[3], 4}, {p.green[3], 2}, {p.green[3], 4}, {p.green[3], 3}},
                blue_odd);
    zok::store_even(p.red[2], red_even, cells);
    zok::store_odd(p.red[3], red_odd, cells);
    zok::store_even(p.blue[2], blue_even, cells);
    zok::store_odd(p.blue[3], blue_odd, cells);
}

// Blue at the red sites and red at the blue sites of row pair x, along the
// direction its flags chose.
template <class Estimators>
void zok_lowmem::stage_x(uint32_t x) {
    const uint8_t* flags = ring_f_[0];
    const PairRows p = pair_rows(x);
    const uint32_t cells = width / 2;
    int32_t* blue_h = lanes_.out.data();
    int32_t* blue_v = blue_h + cells;
    int32_t* red_h = blue_v + cells;
    int32_t* red_v = red_h + cells;
    int32_t* blue_out = lanes_.in[0].data();
    int32_t* red_out = blue_out + cells;
    constexpr zok::Formula f = Estimators::kColor;
    constexpr zok::Estimator c = &Estimators::color;
    // Blue at the red site (x, c+1) guided by red, red at the blue site
    // (x+1, c) guided by blue, each along the row and the column.
    estimate<c>(f, {{p.blue[2], 2}, {p.blue[2], 4}, {p.red[2], 2}, {p.red[2], 4}, {p.red[2], 3}},
                blue_h);
    estimate<c>(f, {{p.blue[1], 3}, {p.blue[3], 3}, {p.red[1], 3}, {p.red[3], 3}, {p.red[2], 3}},
                blue_v);
    estimate<c>(f, {{p.red[3], 1}, {p.red[3], 3}, {p.blue[3], 1}, {p.blue[3], 3}, {p.blue[3], 2}},
                red_h);
    estimate<c>(f, {{p.red[2], 2}, {p.red[4], 2}, {p.blue[2], 2}, {p.blue[4], 2}, {p.blue[3], 2}},
                red_v);
    zok::pick_cells(flags + 1, blue_h, blue_v, blue_out, cells);
    zok::pick_cells(flags, red_h, red_v, red_out, cells);
    zok::store_odd(p.blue[2], blue_out, cells);
    zok::store_even(p.red[3], red_out, cells);
}

template void zok_lowmem::run_pipeline<zok::Estimators1A>(bool, bool);
template void zok_lowmem::run_pipeline<zok::Estimators1B>(bool, bool);
template void zok_lowmem::run_pipeline<zok::EstimatorsMix1A>(bool, bool);
template void zok_lowmem::run_pipeline<zok::EstimatorsMix1B>(bool, bool);
template void zok_lowmem::run_pipeline<zok::EstimatorsMix1C>(bool, bool);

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
