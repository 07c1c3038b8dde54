#pragma once

#include <array>

#include "core/ErrorValue.h"

// Gains at 100 K steps from 2000 K to 11500 K: {temperature, red, green, blue}.
constexpr int kLastColorTemperatureIndex = 95;
extern const std::array<std::array<double, 4>, kLastColorTemperatureIndex + 1>
    colorTemperatureGainTable;

struct ColorTemperatureGains {
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
};

// Linear interpolation in the table: t <= 0 (and NaN) gives 1, 1, 1; up to
// 2000 K the first entry, from 11500 K the last. Always succeeds.
void interpolateColorTemperatureGains(ErrorValue& result, double& red, double& green, double& blue,
                                      double temperature);
// The gains of interpolateColorTemperatureGains; 0, 0, 0 if it reported an error.
ErrorValue colorTemperatureToGains(ErrorValue& result, ColorTemperatureGains& gains,
                                   double temperature);
