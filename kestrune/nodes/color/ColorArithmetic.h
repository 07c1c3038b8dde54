#pragma once

#include <cstdint>
#include <limits>

// The number rules every CPU colour node shares.

// A double result as a 16-bit sample: below 0 gives 0, above 65535 gives
// 65535, otherwise x + 0.5 truncated; NaN gives 0. Written as a clamp of
// x + 0.5 so that the loops vectorise; the results are the same.
inline unsigned short roundTo16(double x) {
    double y = x + 0.5;
    y = y > 0.0 ? y : 0.0;
    y = y < 65535.0 ? y : 65535.0;
    return static_cast<unsigned short>(static_cast<int32_t>(y));
}

// A double result truncated toward zero into 0..65535; NaN gives 0.
inline unsigned short truncateTo16(double x) {
    if (!(x > 0.0)) {
        return 0;
    }
    return x < 65535.0 ? static_cast<unsigned short>(x) : 65535;
}

// An integer result as a 16-bit sample.
inline unsigned short clampTo16(int64_t x) {
    return static_cast<unsigned short>(x < 0 ? 0 : (x > 65535 ? 65535 : x));
}

// x truncated toward zero to a signed 32-bit integer, saturated at the ends of
// the range; NaN gives 0.
inline int32_t truncateToInt32(double x) {
    if (!(x == x)) {
        return 0;
    }
    if (x >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (x <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(x);
}

// 0.5 / 65535²: a pure red of 65535 has saturation 1.
constexpr double kSaturationScale = 1.1641887462193043e-10;

inline double saturationOf(double r, double g, double b) {
    return ((r - g) * (r - g) + (b - g) * (b - g) + (r - b) * (r - b)) * kSaturationScale;
}

// The share of the pixel that keeps its own value in the adaptive matrices:
// 0 up to low, 1 from high.
inline double adaptiveWeight(double saturation, double low, double high) {
    if (saturation <= low) {
        return 0.0;
    }
    if (saturation < high) {
        return (saturation - low) / (high - low);
    }
    return 1.0;
}
