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
    color_difference,
    color_mix_1a,
    color_mix_1c,
    oxel,   // the full-frame Laplacian and colour difference
    sharp,  // the bounded proportional estimate
};

// Five input lanes in the estimators' argument order and one output lane.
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

void apply(Formula formula, Lanes& lanes, size_t n, int32_t max);

}  // namespace zok
