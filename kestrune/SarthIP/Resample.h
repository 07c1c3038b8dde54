#pragma once

#include <cstdint>

#include "SarthIP/matrix.h"
#include "core/ErrorValue.h"

namespace Brovik {

// Longest destination row Resample handles (one column table entry a column).
constexpr int32_t kResampleMaxLineLength = 16384;

// Bilinear scaling of one plane into another in 16-bit fixed point, about the
// centres of both planes; the offsets (in source samples) move the source
// centre. Scales are destination size over source size, within [0.01, 100].
// The full weight is 65535 * 65535 >> 16 = 65534, so an identity pass gives
// floor(65534 * S / 65536). Destination samples outside the source are 0.
// Verbosity 0 logs nothing; above 0 the time and a range check, above 1 the
// set-up, above 2 every column and sample.
ErrorValue Resample(matrix<unsigned short>& destination, const matrix<unsigned short>& source,
                    double scaleY, double scaleX, double offsetY, double offsetX,
                    int32_t verbosity);

}  // namespace Brovik
