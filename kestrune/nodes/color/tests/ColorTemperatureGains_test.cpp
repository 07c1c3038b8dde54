/*
 * Checks the conversion from colour temperature to red, green and blue gains. It covers exact
 * table entries, interpolation between 100 K steps, and clamping to the first entry below 2000 K
 * and to the last entry at or above 11500 K. Zero, negative and NaN temperatures give unit gains,
 * and none of these cases may report an error.
 */
#include "nodes/color/ColorTemperatureGains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ColorTemperatureGains, TableRowsAndInterpolation) {
    const struct {
        double temperature;
        double red, green, blue;
    } cases[] = {
        {3200.0, 1.5386, 1.0, 2.951},
        {3250.0, 1.55775, 1.0, 2.90055},
        {2050.0, 1.00825, 1.02105, 5.56145},
        {4950.0, 2.0691, 1.0, 1.98945},
        {1000.0, 1.0, 1.0421, 5.8901},
        {2000.0, 1.0, 1.0421, 5.8901},
        {11500.0, 2.7148, 1.0, 1.3138},
        {20000.0, 2.7148, 1.0, 1.3138},
        {std::numeric_limits<double>::infinity(), 2.7148, 1.0, 1.3138},
        {0.0, 1.0, 1.0, 1.0},
        {-5.0, 1.0, 1.0, 1.0},
        {std::nan(""), 1.0, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        // Starts as an error, so the check below shows the call clears it.
        ErrorValue result("stale");
        ColorTemperatureGains gains;
        // Only the gains and the error value are checked; the return value is dropped.
        static_cast<void>(colorTemperatureToGains(result, gains, c.temperature));
        EXPECT_FALSE(result.isError()) << c.temperature;
        EXPECT_NEAR(gains.red, c.red, 1e-12) << c.temperature;
        EXPECT_NEAR(gains.green, c.green, 1e-12) << c.temperature;
        EXPECT_NEAR(gains.blue, c.blue, 1e-12) << c.temperature;
    }
}

TEST(ColorTemperatureGains, WholeStepsGiveTheEntryExactly) {
    // Entry i holds the temperature 2000 + 100·i, then the red, green and blue gains; the bound is
    // inclusive.
    for (size_t i = 0; i <= kLastColorTemperatureIndex; ++i) {
        const auto& entry = colorTemperatureGainTable[i];
        EXPECT_EQ(entry[0], 2000.0 + 100.0 * static_cast<double>(i));
        EXPECT_EQ(entry[2], i == 0 ? 1.0421 : 1.0);
        ErrorValue result;
        double red = 0, green = 0, blue = 0;
        interpolateColorTemperatureGains(result, red, green, blue, entry[0]);
        EXPECT_EQ(red, entry[1]);
        EXPECT_EQ(blue, entry[3]);
        // Red rises and blue falls, but for the step into 5000 K.
        if (i > 0 && i != 30) {
            EXPECT_GT(entry[1], colorTemperatureGainTable[i - 1][1]) << i;
            EXPECT_LT(entry[3], colorTemperatureGainTable[i - 1][3]) << i;
        }
    }
}

}  // namespace
