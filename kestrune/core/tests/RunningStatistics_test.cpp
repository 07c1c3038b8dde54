/*
 * Checks RunningStatistics totals over added values and what reset clears.
 */
#include "core/RunningStatistics.h"

#include <gtest/gtest.h>

namespace {

TEST(RunningStatisticsTest, AddAndReset) {
    RunningStatistics statistics(0.5);
    statistics.add(10);
    statistics.add(20);
    // The average 15 is the sum 30 over the count 2.
    EXPECT_DOUBLE_EQ(statistics.average(), 15);
    EXPECT_DOUBLE_EQ(statistics.minimum(), 10);
    EXPECT_DOUBLE_EQ(statistics.maximum(), 20);
    EXPECT_DOUBLE_EQ(statistics.sum(), 30);
    EXPECT_DOUBLE_EQ(statistics.last(), 20);
    EXPECT_EQ(statistics.count(), 2);

    // reset zeroes the count. Minimum and maximum keep 10 and 20 until the next add, after which
    // average, sum, minimum and maximum reflect only the value 5.
    statistics.reset();
    EXPECT_EQ(statistics.count(), 0);
    EXPECT_DOUBLE_EQ(statistics.minimum(), 10);
    EXPECT_DOUBLE_EQ(statistics.maximum(), 20);
    statistics.add(5);
    EXPECT_DOUBLE_EQ(statistics.average(), 5);
    EXPECT_DOUBLE_EQ(statistics.sum(), 5);
    EXPECT_EQ(statistics.count(), 1);
    EXPECT_DOUBLE_EQ(statistics.minimum(), 5);
    EXPECT_DOUBLE_EQ(statistics.maximum(), 5);
}

}  // namespace
