/*
 * Tests PerformanceSensor and PerformanceMonitor through their public calls. A table of value
 * sequences checks the last value and the tracked extremes, with and without enabling the sensor.
 * A loop over the notify flag checks when the change signal fires. A monitor test checks that
 * sensors built with a monitor join its list, that remove drops every copy of a pointer, and that
 * destruction takes them out again.
 */
#include "framework/PerformanceSensor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

struct Extremes {
    double value;
    double minimum;
    double maximum;
};

// Builds a fresh sensor with no monitor and no notification, enables it or not, feeds the values
// in order and reads back value, minimum and maximum.
Extremes record(std::initializer_list<double> values, bool enabled) {
    PerformanceSensor sensor("s", nullptr, false);
    sensor.setEnabled(enabled);
    for (double value : values) {
        sensor.setValue(value);
    }
    return {sensor.getValue(), sensor.getMinimum(), sensor.getMaximum()};
}

TEST(PerformanceSensorTest, MinimumAndMaximum) {
    const struct {
        std::initializer_list<double> values;
        bool enabled;
        // In both cases that record nothing (an empty sequence, or a disabled sensor), the
        // expected minimum 1.0 lies above the maximum 0.0; these are the extremes a sensor reports
        // before any value counts.
        Extremes expected;
    } cases[] = {
        {{5.0, 3.0, 7.0}, true, {7.0, 3.0, 7.0}},
        {{0.5}, true, {0.5, 0.5, 0.5}},
        {{-1.0}, true, {-1.0, -1.0, -1.0}},
        {{-2.0, -5.0}, true, {-5.0, -5.0, -2.0}},
        {{}, true, {0.0, 1.0, 0.0}},
        {{5.0, 3.0}, false, {0.0, 1.0, 0.0}},
    };
    for (const auto& c : cases) {
        const Extremes got = record(c.values, c.enabled);
        EXPECT_EQ(got.value, c.expected.value);
        EXPECT_EQ(got.minimum, c.expected.minimum);
        EXPECT_EQ(got.maximum, c.expected.maximum);
    }
}

TEST(PerformanceSensorTest, ChangeSignalOnlyWithNotification) {
    for (bool notify : {true, false}) {
        PerformanceSensor sensor("s", nullptr, notify);
        int changes = 0;
        sensor.changeSignal().connect([&changes] { ++changes; });
        // This value arrives while the sensor is still disabled. Only the value set after enabling
        // is expected to count, so the signal fires once with notify on and never with it off.
        sensor.setValue(1.0);
        sensor.setEnabled(true);
        sensor.setValue(2.0);
        EXPECT_EQ(changes, notify ? 1 : 0);
    }
}

TEST(PerformanceMonitorTest, SensorsRegisterThemselvesAndRemoveTakesEveryCopy) {
    PerformanceMonitor monitor;
    int changes = 0;
    monitor.changeSignal().connect([&changes] { ++changes; });
    {
        PerformanceSensor first("first", &monitor, false);
        PerformanceSensor second("second", &monitor, true);
        // Constructing with a monitor registers each sensor, in construction order.
        EXPECT_EQ(monitor.sensors(), (std::vector<PerformanceSensor*>{&first, &second}));
        // add accepts a pointer that is already listed, so first appears twice, and the single
        // remove below must take both copies.
        monitor.add(&first);
        ASSERT_EQ(monitor.sensors().size(), 3u);
        monitor.remove(&first);
        EXPECT_EQ(monitor.sensors(), (std::vector<PerformanceSensor*>{&second}));
        EXPECT_EQ(second.getName(), "second");
    }
    // Leaving the scope destroyed both sensors, which emptied the monitor's list.
    EXPECT_TRUE(monitor.sensors().empty());
    // Two registrations, one more add, one remove, two unregistrations.
    EXPECT_EQ(changes, 6);
}

}  // namespace
