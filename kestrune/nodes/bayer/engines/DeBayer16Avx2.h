#pragma once

#include <cstdint>

// The vector body of the 16-bit engine's second red/blue pass, for processors
// with AVX2; called only after available() said so. Each writes columns from 0
// on, four at a time, and returns the first column it left.
namespace debayer16_avx2 {

bool available();

// The Q50 and the ratio estimate of every column of a row's other colour.
int32_t otherColourQ50(uint16_t* out, const uint16_t* above, const uint16_t* below,
                       const uint16_t* g, const uint16_t* gAbove, const uint16_t* gBelow,
                       int32_t width);
int32_t otherColourRatio(uint16_t* out, const uint16_t* above, const uint16_t* below,
                         const uint16_t* g, const uint16_t* gAbove, const uint16_t* gBelow,
                         int32_t width);

}  // namespace debayer16_avx2
