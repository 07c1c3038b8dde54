/*
 * Turns a downscale factor into an exact integer ratio from a fixed table and applies it to each
 * side, halving the height when halvesHeight accepts the aspect. leastDownscaledMosaic feeds
 * growing even sizes through the same routine until both sides give at least one pixel.
 */
#include "api/DownscaledSize.h"

#include "api/FrameSamples.h"
#include "api/PixelAspects.h"

namespace ZariRarPrivate {

namespace {

// Output samples for `input` samples at each factor's ratio.
struct Ratio {
    double factor;
    int64_t in;
    int64_t out;
};

// Each entry gives output = out * input / in; 0.0 shares the ratio of 1.0.
constexpr Ratio kRatios[] = {{0.0, 1, 1}, {1.0, 1, 1}, {1.25, 5, 4}, {1.4, 45, 32},
                             {1.5, 3, 2}, {2.0, 2, 1}, {3.0, 3, 1},  {3.75, 15, 4}};

}  // namespace

bool downscaledSize(double factor, double aspect, int64_t width, int64_t height, int64_t& outWidth,
                    int64_t& outHeight) {
    for (const Ratio& ratio : kRatios) {
        if (ratio.factor == factor) {
            // Multiplying first leaves a single truncation: a width of 100 at 1.25 gives 4 * 100 /
            // 5 = 80.
            outWidth = ratio.out * width / ratio.in;
            outHeight = ratio.out * height / ratio.in;
            if (halvesHeight(aspect)) {
                outHeight /= 2;
            }
            return true;
        }
    }
    return false;
}

void leastDownscaledMosaic(double factor, double aspect, int32_t& width, int32_t& height) {
    const auto limit = static_cast<int32_t>(kMaxFrameDimension);
    int64_t outWidth = 0;
    int64_t outHeight = 0;
    width = 2;
    height = 2;
    // Each side's output depends on that side alone.
    while (downscaledSize(factor, aspect, width, height, outWidth, outHeight) &&
           (outWidth < 1 || outHeight < 1) && width < limit && height < limit) {
        // At 3.75 the width goes from 2 to 4, where 4 * 4 / 15 = 1 stops its growth.
        width += outWidth < 1 ? 2 : 0;
        height += outHeight < 1 ? 2 : 0;
    }
}

}  // namespace ZariRarPrivate
