#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zok {

// The estimator formulas, applied to a row's worth of value sets at once so
// that the arithmetic runs on vector lanes.
enum class Formula : uint8_t {
    green_1a,
    green_1b,
    green_mix_1a,
    green_mix_1b,
    green_mix_1c,
    color_difference,
    color_mix_1a,
    color_mix_1c,
    oxel,   // the full-frame Laplacian and colour difference
    sharp,  // the bounded proportional estimate
};

// Scratch rows of one row pair: estimates, sums and picks, a run per site.
struct Lanes {
    void resize(size_t n) {
        for (std::vector<int32_t>& lane : in) {
            lane.assign(n, 0);
        }
        out.assign(n, 0);
    }
    std::vector<int32_t> in[5];
    std::vector<int32_t> out;
};

// Runs of cells read straight from sample rows: input k of cell i is
// in[k][2 * i], so each pointer walks one row of one site colour.
void apply_cells(Formula formula, const uint16_t* const in[5], int32_t* out, size_t cells,
                 int32_t max);

// row[2i] (even) or row[2i + 1] (odd) = values[i]; the other samples stay.
void store_even(uint16_t* row, const int32_t* values, size_t cells);
void store_odd(uint16_t* row, const int32_t* values, size_t cells);

// Gradient rows of a low-memory row pair. red and blue: the site samples
// (element 2i); estimates: Gh and Gv of the red site, Gh and Gv of the blue
// site, cells apart. hw and vw get |difference - its left or upper
// neighbour| at 2i + 1 (red) and 2i (blue); vdiff keeps the vertical
// differences for the next row pair. The first cell's left neighbour is 0.
void gradient_rows(const uint16_t* red, const uint16_t* blue, const int32_t* estimates, int32_t* hw,
                   int32_t* vw, int32_t* vdiff, size_t cells);

// Window sums of the cells whose column groups are not at an edge: cell i of
// the run is column 2i + 2 of the rows (see zok::window_sums_at).
void window_sums(const int32_t* r0, const int32_t* r1, const int32_t* r2, int32_t* red_sum,
                 int32_t* blue_sum, size_t cells);

// Green decision of both sites of each cell: sums h and v (red site then blue
// site, cells apart), the parked estimates (element 2i), the chosen green per
// site (cells apart) and the flags, red at 2i + 1, blue at 2i.
void decide_cells(const int32_t* h, const int32_t* v, const uint16_t* gh_red,
                  const uint16_t* gv_red, const uint16_t* gh_blue, const uint16_t* gv_blue,
                  int32_t threshold, int32_t* green, uint8_t* flags, size_t cells);

// Gradients of the differences d[i] = samples[2i] - estimates[i]: left_gradients
// |d[i] - d[i-1]| (0 left of the first), running_gradients |d[i] - previous[i]|,
// previous[i] then d[i].
void left_gradients(const uint16_t* samples, const int32_t* estimates, int32_t* out, size_t cells);
void running_gradients(const uint16_t* samples, const int32_t* estimates, int32_t* previous,
                       int32_t* out, size_t cells);

// out[i] = the sums over s0, s1, s2 of s[i] + s[i+1] + s[i+2] and over o0, o1
// of o[i] + o[i+1].
void site_sums(const int32_t* s0, const int32_t* s1, const int32_t* s2, const int32_t* o0,
               const int32_t* o1, int32_t* out, size_t cells);

// The decision of each site from its sums: flags[i] and green[i], the
// estimate gh[i] or gv[i] it chose or their mean.
void decide_sites(const int32_t* h, const int32_t* v, const int32_t* gh, const int32_t* gv,
                  int32_t threshold, int32_t* green, uint8_t* flags, size_t cells);

// out[i] = along_h[i], along_v[i] or their mean as flags[2i] says.
void pick_cells(const uint8_t* flags, const int32_t* along_h, const int32_t* along_v, int32_t* out,
                size_t cells);

}  // namespace zok
