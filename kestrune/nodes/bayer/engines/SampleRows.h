#pragma once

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

inline uint16_t clampSample(int64_t value) {
    return static_cast<uint16_t>(value < 0 ? 0 : (value > 65535 ? 65535 : value));
}

inline uint16_t clampSample(int64_t value, int64_t limit) {
    return static_cast<uint16_t>(value < 0 ? 0 : (value > limit ? limit : value));
}

inline int32_t absDiff(int32_t a, int32_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace BayerEngines
