#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nodes/bayer/engines/DebayerPlane.h"
#include "nodes/bayer/engines/zok_batch.h"

// Shared pieces of the ZOK engines: the index tables, the estimator formulas
// and the 13-site window sums. All arithmetic is on 32-bit signed values;
// ">>" is an arithmetic shift.
namespace zok {

inline int32_t clamp_to(int32_t value, int32_t maximum) {
    return value < 0 ? 0 : (value > maximum ? maximum : value);
}

// Both samples of a cell (columns 2i and 2i + 1) as one 32-bit access, which
// vectorises without gaps or lane extracts.
inline uint32_t load_cell(const uint16_t* at) {
    uint32_t pair;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
}
inline uint32_t cell_of(uint32_t even, uint32_t odd) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "cells are laid out little-endian");
    return (even & 0xffffu) | (odd << 16);
}
inline void store_cell(uint16_t* at, uint32_t even, uint32_t odd) {
    const uint32_t pair = cell_of(even, odd);
    std::memcpy(at, &pair, sizeof pair);
}

// Index groups: for every even position p the eight entries from 4p on hold
// the positions to use for p-2, p-1, p, p+1, p+2, p+3 (the last two unused).
// Mirrored about 0 at the start; at the end the two positions beyond the edge
// repeat the pair four positions back. n is even and at least 4.
inline void fill_index_table(uint16_t* table, uint32_t n) {
    for (uint32_t i = 0; i < 4 * n; ++i) {
        table[i] = 0;
    }
    auto set = [table](uint32_t p, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                       uint32_t f) {
        uint16_t* g = table + 4 * p;
        g[0] = static_cast<uint16_t>(a);
        g[1] = static_cast<uint16_t>(b);
        g[2] = static_cast<uint16_t>(c);
        g[3] = static_cast<uint16_t>(d);
        g[4] = static_cast<uint16_t>(e);
        g[5] = static_cast<uint16_t>(f);
    };
    set(0, 2, 1, 0, 1, 2, 3);
    uint32_t p = 2;
    if (n >= 5) {
        for (; p < n - 2; p += 2) {
            set(p, p - 2, p - 1, p, p + 1, p + 2, p + 3);
        }
    }
    set(p, p - 2, p - 1, p, p + 1, p - 2, p - 1);
}

// The buffers both low-memory engines size once per image size: rings of four
// gradient rows, the previous vertical differences and the column and row
// index tables.
struct RingTables {
    std::vector<int32_t>& h_rows;
    std::vector<int32_t>& v_rows;
    std::vector<int32_t>& prev_vdiff;
    std::vector<uint16_t>& col_index;
    std::vector<uint16_t>& row_index;

    void size_for(uint32_t width, uint32_t height) {
        h_rows.assign(4 * static_cast<size_t>(width), 0);
        v_rows.assign(4 * static_cast<size_t>(width), 0);
        prev_vdiff.assign(width, 0);
        col_index.assign(4 * static_cast<size_t>(width), 0);
        row_index.assign(4 * static_cast<size_t>(height), 0);
        fill_index_table(col_index.data(), width);
        fill_index_table(row_index.data(), height);
    }
};

// Green estimate at a red or blue site: g1, g2 the green neighbours along the
// direction, p1, p2 the site colour two positions away, p the site itself.
inline int32_t laplacian(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p) {
    return (2 * (g1 + g2 + p) + 2 - p1 - p2) >> 2;
}
inline int32_t average(int32_t g1, int32_t g2) {
    return (g1 + g2 + 1) >> 1;
}
inline bool extremum(int32_t p1, int32_t p2, int32_t p) {
    return (p >= (p1 > p2 ? p1 : p2)) | (p <= (p1 < p2 ? p1 : p2));
}
// Used only when p lies strictly between p1 and p2 (not outside), but
// computed without a branch. There the value lies between g1 + 1/2 and
// g2 + 1/2, so its conversion needs no limit; outside, the quotient is taken
// of 0 and 1, which keeps the unused value in range too.
inline int32_t proportional(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p,
                            bool outside) {
    const int32_t numerator = outside ? 0 : p - p1;
    const int32_t span = outside ? 1 : p2 - p1;
    return static_cast<int32_t>(static_cast<double>(numerator) / span * (g2 - g1) + g1 + 0.5);
}
inline int32_t graded(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p) {
    return average(g1, g2) + ((p - ((p1 + p2 + 1) >> 1)) >> 2);
}
// Red or blue value: a1, a2 the plane being filled on both sides, q1, q2 the
// guide there, q the guide at the position.
inline int32_t color_difference(int32_t a1, int32_t a2, int32_t q1, int32_t q2, int32_t q) {
    return (2 * (a1 + a2 + q) + 2 - q1 - q2) >> 2;
}
inline int32_t strong(int32_t a1, int32_t a2, int32_t q1, int32_t q2, int32_t q) {
    return (6 * (a1 + a2 + 1) + 5 * (2 * q - q1 - q2)) / 12;
}

// In the logarithmic domain a correction carries a ratio of the guide to the
// plane being filled. Beside a guide far darker than that plane, where a step
// of a few levels is a huge ratio (and below the table's knee, where the
// levels are linear, an unbounded one), the ratio carried over runs far past
// anything its neighbourhood holds: black dots and bright specks in saturated
// colours. So a guide sample more than one stop (kGuideReach levels of the
// table: 65280 levels span ln(65380 / 100)) darker than the filled plane's
// darker neighbour counts as one stop darker. Where the guide lies within that
// reach the estimate is the formula's own. The engines in the linear domain
// (mix-1C) keep the plain formulas: there a correction is a difference.
constexpr int32_t kGuideReach = 6980;
inline int32_t guide_floor(int32_t a1, int32_t a2) {
    return std::min(a1, a2) - kGuideReach;
}
inline int32_t lifted(int32_t v, int32_t floor) {
    return v < floor ? floor : v;
}
// The Laplacian and the colour difference with their guide lifted so.
inline int32_t laplacian_in_reach(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p) {
    const int32_t f = guide_floor(g1, g2);
    return laplacian(g1, g2, lifted(p1, f), lifted(p2, f), lifted(p, f));
}
inline int32_t color_difference_in_reach(int32_t a1, int32_t a2, int32_t q1, int32_t q2,
                                         int32_t q) {
    const int32_t f = guide_floor(a1, a2);
    return color_difference(a1, a2, lifted(q1, f), lifted(q2, f), lifted(q, f));
}

// The estimators of each engine and variant, picked once per run.
struct Estimators1A {
    static constexpr Formula kGreen = Formula::green_1a;
    static constexpr Formula kColor = Formula::color_difference;
    static int32_t green(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p, int32_t max) {
        return clamp_to(laplacian_in_reach(g1, g2, p1, p2, p), max);
    }
    static int32_t color(int32_t a1, int32_t a2, int32_t q1, int32_t q2, int32_t q, int32_t max) {
        return clamp_to(color_difference_in_reach(a1, a2, q1, q2, q), max);
    }
};

struct Estimators1B {
    static constexpr Formula kGreen = Formula::green_1b;
    static constexpr Formula kColor = Formula::color_difference;
    static int32_t green(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p, int32_t max) {
        const int32_t a = average(g1, g2);
        const int32_t lap = Estimators1A::green(g1, g2, p1, p2, p, max);
        return extremum(p1, p2, p) ? a : lap;
    }
    static int32_t color(int32_t a1, int32_t a2, int32_t q1, int32_t q2, int32_t q, int32_t max) {
        return Estimators1A::color(a1, a2, q1, q2, q, max);
    }
};

struct EstimatorsMix1A {
    static constexpr Formula kGreen = Formula::green_mix_1a;
    static constexpr Formula kColor = Formula::color_mix_1a;
    static int32_t green(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p, int32_t max) {
        const int32_t at_extremum = laplacian_in_reach(g1, g2, p1, p2, p);
        const bool outside = extremum(p1, p2, p);
        const int32_t between = proportional(g1, g2, p1, p2, p, outside);
        return clamp_to(outside ? at_extremum : between, max);
    }
    static int32_t color(int32_t a1, int32_t a2, int32_t q1, int32_t q2, int32_t q, int32_t max) {
        const int32_t at_extremum = color_difference_in_reach(a1, a2, q1, q2, q);
        const bool outside = extremum(q1, q2, q);
        const int32_t between = proportional(a1, a2, q1, q2, q, outside);
        return clamp_to(outside ? at_extremum : between, max);
    }
};

// The mix green rule: at an extremum by level, the average below 511, the
// graded value up to 1022, the Laplacian from 1023 (its guide within reach
// with bounded set, for the logarithmic domain); else the proportional
// estimate.
template <bool bounded>
int32_t mix_green(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p, int32_t max) {
    const int32_t a = average(g1, g2);
    const int32_t lap =
        bounded ? laplacian_in_reach(g1, g2, p1, p2, p) : laplacian(g1, g2, p1, p2, p);
    const int32_t grade = graded(g1, g2, p1, p2, p);
    const int32_t at_extremum = a < 511 ? a : (a < 1023 ? grade : lap);
    const bool outside = extremum(p1, p2, p);
    const int32_t between = proportional(g1, g2, p1, p2, p, outside);
    return clamp_to(outside ? at_extremum : between, max);
}

struct EstimatorsMix1B {
    static constexpr Formula kGreen = Formula::green_mix_1b;
    static constexpr Formula kColor = Formula::color_mix_1a;
    static int32_t green(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p, int32_t max) {
        return mix_green<true>(g1, g2, p1, p2, p, max);
    }
    static int32_t color(int32_t a1, int32_t a2, int32_t q1, int32_t q2, int32_t q, int32_t max) {
        return EstimatorsMix1A::color(a1, a2, q1, q2, q, max);
    }
};

// Runs in the linear domain, where a correction is a difference and stays
// in scale: no range to hold it to.
struct EstimatorsMix1C {
    static constexpr Formula kGreen = Formula::green_mix_1c;
    static constexpr Formula kColor = Formula::color_mix_1c;
    static int32_t green(int32_t g1, int32_t g2, int32_t p1, int32_t p2, int32_t p, int32_t max) {
        return mix_green<false>(g1, g2, p1, p2, p, max);
    }
    static int32_t color(int32_t a1, int32_t a2, int32_t q1, int32_t q2, int32_t q, int32_t max) {
        const int32_t at_extremum = strong(a1, a2, q1, q2, q);
        const bool outside = extremum(q1, q2, q);
        const int32_t between = proportional(a1, a2, q1, q2, q, outside);
        return clamp_to(outside ? at_extremum : between, max);
    }
};

// Direction of a green decision from the window sums: 0 horizontal, 1
// vertical, 2 the mean of both. Equal sums choose horizontal; a threshold of 0
// never averages.
inline uint8_t decide_direction(int32_t h, int32_t v, int32_t threshold) {
    // Selections rather than branches: the choice follows noisy data.
    const bool mean = std::abs(v - h) < threshold;
    return static_cast<uint8_t>(mean ? 2 : static_cast<int>(v < h));
}

// Sums of one gradient ring (rows d-2, d, d+2 as R0, R1, R2) over the 13
// non-green sites around the red site (d, c+1) and the blue site (d+1, c) of
// the cell at column c, k its column group: pairs E(x) = R0[x] + R1[x] at even
// columns, O(x) = R1[x] + R2[x] at odd ones, and single entries of R0 (red) or
// R2 (blue). Left of the first cell E(0) and O(1) stand in.
inline void window_sums_at(const int32_t* r0, const int32_t* r1, const int32_t* r2, uint32_t c,
                           const uint16_t* k, int32_t& red_sum, int32_t& blue_sum) {
    auto e = [&](uint32_t g) { return r0[g] + r1[g]; };
    auto o = [&](uint32_t g) { return r1[g] + r2[g]; };
    const uint32_t e_left = c == 0 ? 0 : c - 2;
    const uint32_t o_left = c == 0 ? 1 : c - 1;
    red_sum = e(c) + e(k[4]) + o(o_left) + o(c + 1) + o(k[5]) + r0[k[1]] + r0[k[3]] + r0[k[5]];
    blue_sum = e(e_left) + e(c) + e(k[4]) + o(o_left) + o(c + 1) + r2[k[0]] + r2[k[2]] + r2[k[4]];
}

// An estimator of the low-memory engines as a plain function.
using Estimator = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

// One estimator input: a sample row and the slot of the column group (0 ... 5
// for the columns c-2 ... c+3 of the cell at c).
struct CellInput {
    const uint16_t* row;
    uint32_t slot;
};

// One estimate per cell of a row pair into out: the two edge cells through
// their column groups, the cells between as runs along the rows.
template <Estimator F>
void estimate_cells(const uint16_t* col_index, uint32_t width, Formula formula,
                    const CellInput (&in)[5], int32_t* out, int32_t max) {
    const uint32_t cells = width / 2;
    for (uint32_t i : {0u, cells - 1}) {
        const uint16_t* k = col_index + 8 * static_cast<size_t>(i);
        out[i] = F(in[0].row[k[in[0].slot]], in[1].row[k[in[1].slot]], in[2].row[k[in[2].slot]],
                   in[3].row[k[in[3].slot]], in[4].row[k[in[4].slot]], max);
    }
    if (cells > 2) {
        // Column 2 is the first cell between the edges; slot s reads column
        // 2 + s - 2.
        const uint16_t* const rows[5] = {in[0].row + in[0].slot, in[1].row + in[1].slot,
                                         in[2].row + in[2].slot, in[3].row + in[3].slot,
                                         in[4].row + in[4].slot};
        apply_cells(formula, rows, out + 1, cells - 2, max);
    }
}

// Window sums of a row pair from the gradient rows ring[0 ... 2] (pairs d-2,
// d, d+2): red sites first, then blue sites, cells apart.
inline void window_sums_of(const uint16_t* col_index, uint32_t width, int32_t* const ring[3],
                           int32_t* sums) {
    const uint32_t cells = width / 2;
    for (uint32_t i : {0u, cells - 1}) {
        const uint16_t* k = col_index + 8 * static_cast<size_t>(i);
        window_sums_at(ring[0], ring[1], ring[2], 2 * i, k, sums[i], sums[cells + i]);
    }
    if (cells > 2) {
        window_sums(ring[0], ring[1], ring[2], sums + 1, sums + cells + 1, cells - 2);
    }
}

// The estimator slots of the low-memory engines read their values through
// index groups: element 2 of rows and cols is the target, 0, 1, 3, 4 the
// positions -2, -1, +1, +2 along the direction.
template <class Estimators>
uint16_t read_green(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& site,
                    const DebayerPlane& green, bool vertical, int32_t max) {
    const uint32_t r = rows[2];
    const uint32_t t = cols[2];
    if (vertical) {
        return static_cast<uint16_t>(Estimators::green(green.at(rows[1], t), green.at(rows[3], t),
                                                       site.at(rows[0], t), site.at(rows[4], t),
                                                       site.at(r, t), max));
    }
    return static_cast<uint16_t>(Estimators::green(green.at(r, cols[1]), green.at(r, cols[3]),
                                                   site.at(r, cols[0]), site.at(r, cols[4]),
                                                   site.at(r, t), max));
}

template <class Estimators>
uint16_t read_color(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& plane,
                    const DebayerPlane& guide, bool vertical, int32_t max) {
    const uint32_t r = rows[2];
    const uint32_t t = cols[2];
    if (vertical) {
        return static_cast<uint16_t>(Estimators::color(plane.at(rows[1], t), plane.at(rows[3], t),
                                                       guide.at(rows[1], t), guide.at(rows[3], t),
                                                       guide.at(r, t), max));
    }
    return static_cast<uint16_t>(Estimators::color(plane.at(r, cols[1]), plane.at(r, cols[3]),
                                                   guide.at(r, cols[1]), guide.at(r, cols[3]),
                                                   guide.at(r, t), max));
}

// Ratio-preserving estimate with a bounded fallback: a, b the filled quantity
// on both sides, p, q the guide there, x the guide at the position. Outside
// the guide's range the average is scaled by at most 20 %.
inline int32_t bounded_proportional(int32_t a, int32_t b, int32_t p_seen, int32_t q_seen,
                                    int32_t x_seen, int32_t max) {
    // The guide within reach of the filled quantity (the engine runs in the
    // logarithmic domain).
    const int32_t f = guide_floor(a, b);
    const int32_t p = lifted(p_seen, f);
    const int32_t q = lifted(q_seen, f);
    const int32_t x = lifted(x_seen, f);
    // Both forms are selected per lane, which keeps the data-dependent choice
    // off the branch predictor; they share one division, of the operands the
    // chosen form divides.
    const bool inside = ((p < q ? p : q) < x) & (x < (p > q ? p : q));
    const int32_t span = q - p;
    const double mean = (p + q) * 0.5;
    const bool no_mean = mean == 0.0;
    const double numerator = inside ? static_cast<double>(x - p) : x - mean;
    const double denominator =
        inside ? static_cast<double>(span == 0 ? 1 : span) : (no_mean ? 1.0 : mean);
    const double quotient = numerator / denominator;
    const double along = quotient * (b - a) + a;
    // A guide that is 0 on both sides and at the position says nothing of
    // the filled quantity: the neighbours' mean stands.
    double t = no_mean ? (x > 0 ? 0.2 : 0.0) : quotient;
    t = t < -0.2 ? -0.2 : (t > 0.2 ? 0.2 : t);
    const double scaled = (a + b) * (1.0 + t) * 0.5;
    double v = inside ? along : scaled;
    v = v < 0.0 ? 0.0 : (v < max ? v : static_cast<double>(max));
    return static_cast<int32_t>(v + 0.5);
}

// Border substitution of the full-frame engines: i-k below 0 becomes k-i,
// i+k at or beyond n becomes i-k.
inline uint32_t before(uint32_t i, uint32_t k) {
    return i >= k ? i - k : k - i;
}
inline uint32_t after(uint32_t i, uint32_t k, uint32_t n) {
    return i + k < n ? i + k : i - k;
}

// Estimators of the full-frame engines. green: a, b the neighbours at -1, +1,
// p, q at -2, +2, x the position itself; color: a, b the filled plane at -1,
// +1, p, q the guide there, x the guide at the position.
struct OxelKernels {
    static constexpr bool kTwoBeyondLeftEdge = false;
    static constexpr Formula kFormula = Formula::oxel;
    static int32_t green(int32_t a, int32_t b, int32_t p, int32_t q, int32_t x, int32_t max) {
        const int32_t f = guide_floor(a, b);
        return clamp_to((2 * (a + lifted(x, f) + b) + 2 - lifted(p, f) - lifted(q, f)) >> 2, max);
    }
    static int32_t color(int32_t a, int32_t b, int32_t p, int32_t q, int32_t x, int32_t max) {
        const int32_t f = guide_floor(a, b);
        return clamp_to((2 * (lifted(x, f) + a + b) + 2 - lifted(p, f) - lifted(q, f)) >> 2, max);
    }
};

struct SharpKernels {
    // The green estimators take i+2 for i-2 below 0.
    static constexpr bool kTwoBeyondLeftEdge = true;
    static constexpr Formula kFormula = Formula::sharp;
    static int32_t green(int32_t a, int32_t b, int32_t p, int32_t q, int32_t x, int32_t max) {
        return bounded_proportional(a, b, p, q, x, max);
    }
    static int32_t color(int32_t a, int32_t b, int32_t p, int32_t q, int32_t x, int32_t max) {
        return bounded_proportional(a, b, p, q, x, max);
    }
};

}  // namespace zok
