#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "SarthIP/matrix.h"

namespace BayerEngines {

// Row access to one plane of 16-bit samples, taken once per operation so that
// the pixel loops only add a row offset.
class SampleRows {
public:
    // Writes through a const plane are the caller's business: the engines take
    // their input images const and never write them.
    explicit SampleRows(const Brovik::matrix<unsigned short>& plane)
        : first_(reinterpret_cast<char*>(const_cast<unsigned short*>(plane.data()))),
          stride_(plane.stride()),
          rows_(plane.rows()),
          cols_(plane.cols()) {}

    uint16_t* row(int32_t r) const {
        return reinterpret_cast<uint16_t*>(first_ + static_cast<ptrdiff_t>(r) * stride_);
    }
    uint16_t& operator()(int32_t r, int32_t c) const { return row(r)[c]; }
    int32_t rows() const { return rows_; }
    int32_t cols() const { return cols_; }

private:
    char* first_;
    ptrdiff_t stride_;
    int32_t rows_;
    int32_t cols_;
};

// Mirror index about 0 and n-1 without repeating the edge sample, folded
// again until it lies inside, so sources narrower than the border work too.
inline int32_t mirrorIndex(int32_t k, int32_t n) {
    if (n <= 1) {
        return 0;
    }
    const int32_t period = 2 * (n - 1);
    k %= period;
    if (k < 0) {
        k += period;
    }
    return k > n - 1 ? period - k : k;
}

inline uint16_t clampSample(int64_t value) {
    return static_cast<uint16_t>(value < 0 ? 0 : (value > 65535 ? 65535 : value));
}

inline uint16_t clampSample(int64_t value, int64_t limit) {
    return static_cast<uint16_t>(value < 0 ? 0 : (value > limit ? limit : value));
}

// (g + 1) * c / (d + 1) for samples g, c, d of 0..65535, truncated. The
// numerator stays below 2^32 and the divisor at most 2^16, so the quotient in
// double precision never rounds across an integer: exact, and much cheaper
// than a 64-bit integer division.
inline int64_t ratioQuotient(int32_t g, int32_t c, int32_t d) {
    return static_cast<int64_t>((static_cast<double>(g + 1) * c) / static_cast<double>(d + 1));
}

inline int32_t absDiff(int32_t a, int32_t b) {
    return a > b ? a - b : b - a;
}

// The ratio estimate c (g + 1) / (d + 1) held to c +- |g - d|: a ratio may
// carry a colour no further than green itself moves. Beside a green near black
// the ratio of two greens is noise, and a colour scaled by it (the more so as
// a second pass scales the first pass's estimates again) runs far past its
// neighbours. Where the ratio moves the colour less, the quotient is the plain
// one.
// The quotient is held before it is truncated (the same, as the limits are
// whole), with selections rather than branches: the bound acts where the
// data says, which no predictor follows.
inline int64_t boundedRatio(int32_t g, int32_t c, int32_t d) {
    const double q = (static_cast<double>(g + 1) * c) / static_cast<double>(d + 1);
    const double step = absDiff(g, d);
    return static_cast<int64_t>(std::min(std::max(q, c - step), c + step));
}

}  // namespace BayerEngines
