/*
 * Checks HighPerfTimer, which asks a pluggable implementation for the microseconds since start and
 * reports them as seconds, giving -1 before any start. Also checks the monotonic implementation's
 * counter arithmetic and the Stopwatch helpers sleepMs and getTimeOfDay. A scripted implementation
 * returns a fixed count, so the conversion is checked exactly; the real-time cases only bound the
 * result.
 */
#include "core/HighPerfTimer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>

#include "core/Stopwatch.h"

namespace {

// Hands out scripted microsecond counts.
class ScriptedTimer : public Oxel::HighPerfTimerImpl {
public:
    explicit ScriptedTimer(uint32_t microseconds) : microseconds_(microseconds) {}
    void start() override { ++starts; }
    // stop returns the same count every time, so elapsed can be asked twice.
    uint32_t stop() override { return microseconds_; }
    int starts = 0;

private:
    uint32_t microseconds_;
};

TEST(HighPerfTimerTest, NotStartedGivesMinusOne) {
    HighPerfTimer timer;
    EXPECT_EQ(timer.elapsed(), -1.0);
}

TEST(HighPerfTimerTest, ElapsedComesFromTheImplementation) {
    auto* scripted = new ScriptedTimer(1500000);
    HighPerfTimer timer{std::unique_ptr<Oxel::HighPerfTimerImpl>(scripted)};
    timer.start();
    EXPECT_EQ(scripted->starts, 1);
    // 1500000 microseconds read as 1.5 seconds, and asking again without a new start gives the
    // same.
    EXPECT_DOUBLE_EQ(timer.elapsed(), 1.5);
    EXPECT_DOUBLE_EQ(timer.elapsed(), 1.5);
}

TEST(HighPerfTimerTest, MeasuresRealTime) {
    HighPerfTimer timer;
    timer.start();
    sleepMs(20);
    const double first = timer.elapsed();
    // The lower bound allows a millisecond under the sleep; the upper one only catches a badly
    // wrong scale.
    EXPECT_GE(first, 0.019);
    EXPECT_LT(first, 5.0);
    EXPECT_GE(timer.elapsed(), first);
}

TEST(HighPerfTimerTest, CounterArithmetic) {
    using Oxel::HighPerfTimerMonotonic;
    // Counts 0 to 1500000000 with 1000000000 as the third argument give 1500000 microseconds; a
    // third argument of 0 gives 0.
    EXPECT_EQ(HighPerfTimerMonotonic::microsecondsBetween(0, 1500000000, 1000000000), 1500000u);
    EXPECT_EQ(HighPerfTimerMonotonic::microsecondsBetween(5, 10, 0), 0u);
    // Wraps at 32 bits of microseconds (about 71.6 minutes), without 64-bit overflow.
    const int64_t ns = 1000000000;
    // 4295 seconds are 4295000000 microseconds, 32704 past 2^32, so only those low 32 bits are
    // kept.
    EXPECT_EQ(HighPerfTimerMonotonic::microsecondsBetween(0, 4295 * ns, ns),
              static_cast<uint32_t>(4295000000ull));
    // A year in nanoseconds fits in 64 bits but would not once multiplied by a million; the
    // expected value is the year's microseconds cut to 32 bits.
    EXPECT_EQ(HighPerfTimerMonotonic::microsecondsBetween(0, 86400LL * 365 * ns, ns),
              static_cast<uint32_t>(86400ull * 365 * 1000000));
}

TEST(StopwatchTest, DontStartAndStart) {
    // true keeps the watch from starting, so elapsed is -1 until start.
    Stopwatch idle(true);
    EXPECT_EQ(idle.elapsed(), -1.0);
    idle.start();
    sleepMs(10);
    EXPECT_GE(idle.elapsed(), 0.009);
    Stopwatch running;
    EXPECT_GE(running.elapsed(), 0.0);
}

TEST(StopwatchTest, SleepAndTimeOfDay) {
    Stopwatch watch;
    sleepMs(0);
    // Zero and negative times must return at once rather than wait.
    sleepMs(-5);
    EXPECT_LT(watch.elapsed(), 0.5);

    TimeOfDay now;
    TimeZoneInfo zone;
    // Values the call cannot leave in place, so the checks below show it wrote both fields.
    zone.minutesWest = INT32_MIN;
    zone.daylight = -1;
    EXPECT_EQ(getTimeOfDay(&now, &zone), 0);
    EXPECT_GT(now.seconds, 1700000000);  // after 2023, and 64 bits wide
    EXPECT_GE(now.microseconds, 0);
    EXPECT_LT(now.microseconds, 1000000);
    // Both pointers may be null.
    EXPECT_EQ(getTimeOfDay(nullptr, nullptr), 0);

    // The zone pair is the runtime's, whatever zone the machine is in.
    EXPECT_EQ(zone.minutesWest, static_cast<int32_t>(timezone / 60));
    // timezone and daylight are the C runtime's globals, with timezone in seconds west of UTC.
    EXPECT_EQ(zone.daylight, daylight);
    // Standard time is minutesWest behind UTC: check it on a day of the year
    // without daylight saving, in January or in July.
    for (const int month : {0, 6}) {
        struct tm day = {};
        day.tm_year = 2024 - 1900;
        day.tm_mon = month;
        day.tm_mday = 15;
        day.tm_hour = 12;
        day.tm_isdst = -1;
        const time_t when = mktime(&day);
        struct tm local = {};
        localtime_r(&when, &local);
        if (local.tm_isdst == 0) {
            // tm_gmtoff counts seconds east of UTC, hence the minus sign and the factor 60.
            EXPECT_EQ(local.tm_gmtoff, -60L * zone.minutesWest) << month;
        }
    }
}

}  // namespace
