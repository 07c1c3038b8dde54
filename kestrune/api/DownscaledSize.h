#pragma once

#include <cstdint>

namespace ZariRarPrivate {

// The size the graphs' downscaling makes of a width x height image at a
// downscale factor (0 as 1.0) and pixel aspect; false, nothing written, for a
// factor they do not take. 64-bit: the quotients of 32-bit sizes always fit.
bool downscaledSize(double factor, double aspect, int64_t width, int64_t height, int64_t& outWidth,
                    int64_t& outHeight);

// The smallest even mosaic of which that downscaling leaves at least one pixel
// each way (2 x 2 for a factor it does not take).
void leastDownscaledMosaic(double factor, double aspect, int32_t& width, int32_t& height);

}  // namespace ZariRarPrivate
