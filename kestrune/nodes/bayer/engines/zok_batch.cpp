// Built for vector lanes: GCC's -O2 leaves these loops scalar. No
// contraction: a fused multiply-add would round the proportional estimates
// differently from the scalar formulas.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3", "no-trapping-math", "fp-contract=off")
#endif

#include "nodes/bayer/engines/zok_batch.h"

#include <cstdlib>

#include "nodes/bayer/engines/zok_common.h"

namespace zok {
namespace {

// AVX-512 and AVX2 clones where the processor has them; the sanitizer and clang trees keep
// one plain version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZOK_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ZOK_CLONES
#endif

// Element 2i of a run that is read every other element. All but the last
// cell read it together with the element after it, as one access without
// gaps; the last one alone, as that element may lie past the row.
inline int32_t spaced(const uint16_t* run, size_t i) {
    // Each cell is read as one 32-bit access covering elements 2i and 2i + 1, and only the low
    // half is kept. Because of this, the last cell of a row must not be read this way.
    return static_cast<int32_t>(load_cell(run + 2 * i) & 0xffffu);
}

// Each call fills out with n results of F, each taken from element 2i of the five runs. For n = 3,
// cells 0 and 1 read elements 0 to 3 in paired accesses, and cell 2 reads element 4 alone, so
// element 5 is never touched.
template <int32_t (*F)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
inline void cells(const uint16_t* __restrict x1, const uint16_t* __restrict x2,
                  const uint16_t* __restrict y1, const uint16_t* __restrict y2,
                  const uint16_t* __restrict y, int32_t* __restrict out, size_t n, int32_t max) {
    // Without this return, n - 1 would wrap around for an empty run.
    if (n == 0) {
        return;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        out[i] = F(spaced(x1, i), spaced(x2, i), spaced(y1, i), spaced(y2, i), spaced(y, i), max);
    }
    const size_t last = 2 * (n - 1);
    out[n - 1] = F(x1[last], x2[last], y1[last], y2[last], y[last], max);
}

// Every wrapper carries ZOK_CLONES, so the processor-specific clone is chosen when the program
// loads. The template puts F inline in the loop so that it can be vectorized.
#define ZOK_CELLS(name, function)                                                               \
    ZOK_CLONES void name##_cells(const uint16_t* x1, const uint16_t* x2, const uint16_t* y1,    \
                                 const uint16_t* y2, const uint16_t* y, int32_t* out, size_t n, \
                                 int32_t max) {                                                 \
        cells<function>(x1, x2, y1, y2, y, out, n, max);                                        \
    }

ZOK_CELLS(green_1a, Estimators1A::green)
ZOK_CELLS(green_1b, Estimators1B::green)
ZOK_CELLS(green_mix_1a, EstimatorsMix1A::green)
ZOK_CELLS(green_mix_1b, EstimatorsMix1B::green)
ZOK_CELLS(green_mix_1c, EstimatorsMix1C::green)
ZOK_CELLS(color_difference, Estimators1A::color)
ZOK_CELLS(color_mix_1a, EstimatorsMix1A::color)
ZOK_CELLS(color_mix_1c, EstimatorsMix1C::color)
ZOK_CELLS(oxel, OxelKernels::green)
ZOK_CELLS(sharp, SharpKernels::green)

}  // namespace

// in[0] to in[4] become x1, x2, y1, y2 and y in that order. Any Formula value not listed in the
// switch leaves out unwritten.
void apply_cells(Formula formula, const uint16_t* const in[5], int32_t* out, size_t n,
                 int32_t max) {
    auto run = [&](auto kernel) { kernel(in[0], in[1], in[2], in[3], in[4], out, n, max); };
    switch (formula) {
        case Formula::green_1a:
            return run(green_1a_cells);
        case Formula::green_1b:
            return run(green_1b_cells);
        case Formula::green_mix_1a:
            return run(green_mix_1a_cells);
        case Formula::green_mix_1b:
            return run(green_mix_1b_cells);
        case Formula::green_mix_1c:
            return run(green_mix_1c_cells);
        case Formula::color_difference:
            return run(color_difference_cells);
        case Formula::color_mix_1a:
            return run(color_mix_1a_cells);
        case Formula::color_mix_1c:
            return run(color_mix_1c_cells);
        case Formula::oxel:
            return run(oxel_cells);
        case Formula::sharp:
            return run(sharp_cells);
    }
}

// Both samples of a cell are written so that the stores form whole vectors.
ZOK_CLONES void store_even(uint16_t* __restrict row, const int32_t* __restrict values, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // The odd half of each cell is read back and written out as it was, so the plane keeps it.
        store_cell(row + 2 * i, static_cast<uint32_t>(values[i]), load_cell(row + 2 * i) >> 16);
    }
}

ZOK_CLONES void store_odd(uint16_t* __restrict row, const int32_t* __restrict values, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        store_cell(row + 2 * i, load_cell(row + 2 * i), static_cast<uint32_t>(values[i]));
    }
}

// estimates holds four blocks of n values: the horizontal and vertical green estimates at red
// sites, then the same at blue sites. hw, vw and vdiff are interleaved, with blue at even indices
// and red at odd ones. vdiff carries the previous row's vertical differences and is replaced here,
// so rows must be passed in order.
ZOK_CLONES void gradient_rows(const uint16_t* __restrict red, const uint16_t* __restrict blue,
                              const int32_t* __restrict estimates, int32_t* __restrict hw,
                              int32_t* __restrict vw, int32_t* __restrict vdiff, size_t n) {
    const int32_t* gh_red = estimates;
    const int32_t* gv_red = estimates + n;
    const int32_t* gh_blue = estimates + 2 * n;
    const int32_t* gv_blue = estimates + 3 * n;
    // red_at(i), blue_at(i): the samples of cell i; the left neighbour's are
    // read again as one access with the cell itself at i - 1 < n - 1.
    auto cell = [&](size_t i, int32_t red_at, int32_t blue_at, int32_t left_red,
                    int32_t left_blue) {
        const int32_t dv_red = red_at - gv_red[i];
        const int32_t dv_blue = blue_at - gv_blue[i];
        // For example, red 500 with gh_red 420 gives a difference of 80. If the left cell's
        // difference was 60, the horizontal weight is 20.
        hw[2 * i] = std::abs(blue_at - gh_blue[i] - left_blue);
        hw[2 * i + 1] = std::abs(red_at - gh_red[i] - left_red);
        vw[2 * i] = std::abs(dv_blue - vdiff[2 * i]);
        vw[2 * i + 1] = std::abs(dv_red - vdiff[2 * i + 1]);
        vdiff[2 * i] = dv_blue;
        vdiff[2 * i + 1] = dv_red;
    };
    auto dh_red = [&](size_t i) { return spaced(red, i) - gh_red[i]; };
    auto dh_blue = [&](size_t i) { return spaced(blue, i) - gh_blue[i]; };
    // A single cell is also the last one, so it is read element by element and never as a pair.
    if (n == 1) {
        cell(0, red[0], blue[0], 0, 0);
        return;
    }
    // The first cell has no left neighbour. Its left difference is taken as 0, so its horizontal
    // weight is the whole difference.
    cell(0, spaced(red, 0), spaced(blue, 0), 0, 0);
    for (size_t i = 1; i + 1 < n; ++i) {
        cell(i, spaced(red, i), spaced(blue, i), dh_red(i - 1), dh_blue(i - 1));
    }
    const size_t last = n - 1;
    cell(last, red[2 * last], blue[2 * last], dh_red(last - 1), dh_blue(last - 1));
}

ZOK_CLONES void window_sums(const int32_t* __restrict r0, const int32_t* __restrict r1,
                            const int32_t* __restrict r2, int32_t* __restrict red_sum,
                            int32_t* __restrict blue_sum, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // The inputs are interleaved rows with two columns of margin, so each must hold at least
        // 2n + 4 entries. At i = 0, red_sum reads columns 1 to 5 and blue_sum reads columns 0 to
        // 4, thirteen terms each.
        const size_t c = 2 * i + 2;
        auto e = [&](size_t g) { return r0[g] + r1[g]; };
        auto o = [&](size_t g) { return r1[g] + r2[g]; };
        red_sum[i] =
            e(c) + e(c + 2) + o(c - 1) + o(c + 1) + o(c + 3) + r0[c - 1] + r0[c + 1] + r0[c + 3];
        blue_sum[i] =
            e(c - 2) + e(c) + e(c + 2) + o(c - 1) + o(c + 1) + r2[c - 2] + r2[c] + r2[c + 2];
    }
}

ZOK_CLONES void decide_cells(const int32_t* __restrict h, const int32_t* __restrict v,
                             const uint16_t* __restrict gh_red, const uint16_t* __restrict gv_red,
                             const uint16_t* __restrict gh_blue, const uint16_t* __restrict gv_blue,
                             int32_t threshold, int32_t* __restrict green,
                             uint8_t* __restrict flags, size_t n) {
    // flag 1 chooses gv and flag 2 takes their average rounded up, for example 100 and 103 give
    // 102. Any other flag chooses gh.
    auto decide = [threshold](int32_t hs, int32_t vs, int32_t gh, int32_t gv, uint8_t& flag) {
        flag = decide_direction(hs, vs, threshold);
        const int32_t chosen = flag == 1 ? gv : gh;
        return flag == 2 ? (gh + gv + 1) >> 1 : chosen;
    };
    // h, v and green hold the red sites in the first n entries and the blue sites in the next n.
    // Red flags go to odd indices and blue flags to even ones.
    for (size_t i = 0; i + 1 < n; ++i) {
        green[i] = decide(h[i], v[i], spaced(gh_red, i), spaced(gv_red, i), flags[2 * i + 1]);
        green[n + i] =
            decide(h[n + i], v[n + i], spaced(gh_blue, i), spaced(gv_blue, i), flags[2 * i]);
    }
    // The last cell is read element by element, as in cells.
    if (n != 0) {
        const size_t i = n - 1;
        green[i] = decide(h[i], v[i], gh_red[2 * i], gv_red[2 * i], flags[2 * i + 1]);
        green[n + i] = decide(h[n + i], v[n + i], gh_blue[2 * i], gv_blue[2 * i], flags[2 * i]);
    }
}

// Each result is |d(i) - d(i - 1)|, where d is the sample at column 2i minus its estimate, and the
// first cell counts its left difference as 0. out[0] is written whatever n is, so n must be at
// least 1.
ZOK_CLONES void left_gradients(const uint16_t* __restrict samples,
                               const int32_t* __restrict estimates, int32_t* __restrict out,
                               size_t n) {
    auto d = [&](size_t i) { return samples[2 * i] - estimates[i]; };
    out[0] = std::abs(d(0));
    for (size_t i = 1; i < n; ++i) {
        out[i] = std::abs(d(i) - d(i - 1));
    }
}

ZOK_CLONES void running_gradients(const uint16_t* __restrict samples,
                                  const int32_t* __restrict estimates, int32_t* __restrict previous,
                                  int32_t* __restrict out, size_t n) {
    // previous holds the last row's differences and is overwritten in place, so calls must run
    // down rows of the same colour in order.
    for (size_t i = 0; i < n; ++i) {
        const int32_t d = samples[2 * i] - estimates[i];
        out[i] = std::abs(d - previous[i]);
        previous[i] = d;
    }
}

ZOK_CLONES void site_sums(const int32_t* __restrict s0, const int32_t* __restrict s1,
                          const int32_t* __restrict s2, const int32_t* __restrict o0,
                          const int32_t* __restrict o1, int32_t* __restrict out, size_t n) {
    // Thirteen terms per site: three 3-wide rows plus two 2-wide rows. The s arrays need n + 2
    // entries and the o arrays n + 1.
    for (size_t i = 0; i < n; ++i) {
        out[i] = s0[i] + s0[i + 1] + s0[i + 2] + s1[i] + s1[i + 1] + s1[i + 2] + s2[i] + s2[i + 1] +
                 s2[i + 2] + o0[i] + o0[i + 1] + o1[i] + o1[i + 1];
    }
}

ZOK_CLONES void decide_sites(const int32_t* __restrict h, const int32_t* __restrict v,
                             const int32_t* __restrict gh, const int32_t* __restrict gv,
                             int32_t threshold, int32_t* __restrict green,
                             uint8_t* __restrict flags, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // This is the same rule as decide_cells, but over contiguous arrays, with one flag for
        // each site.
        const uint8_t flag = decide_direction(h[i], v[i], threshold);
        flags[i] = flag;
        green[i] = flag == 0 ? gh[i] : flag == 1 ? gv[i] : (gh[i] + gv[i] + 1) >> 1;
    }
}

ZOK_CLONES void pick_cells(const uint8_t* __restrict flags, const int32_t* __restrict along_h,
                           const int32_t* __restrict along_v, int32_t* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Only the even flags are read, which decide_cells writes from the gh_blue and gv_blue
        // decisions.
        const uint8_t flag = flags[2 * i];
        const int32_t chosen = flag == 1 ? along_v[i] : along_h[i];
        out[i] = flag == 2 ? (along_h[i] + along_v[i] + 1) >> 1 : chosen;
    }
}

}  // namespace zok
