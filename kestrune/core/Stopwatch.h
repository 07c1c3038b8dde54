#pragma once

#include <cstdint>

// Seconds and microseconds since 1970-01-01 00:00:00 UTC.
struct TimeOfDay {
    int64_t seconds = 0;
    int32_t microseconds = 0;
};

struct TimeZoneInfo {
    int32_t minutesWest = 0;
    int32_t daylight = 0;
};

// Either pointer may be null; returns 0.
int getTimeOfDay(TimeOfDay* time, TimeZoneInfo* zone);

// Sleeps for the given milliseconds when above 0.
void sleepMs(int32_t milliseconds);

// Wall-clock stopwatch.
class Stopwatch {
public:
    explicit Stopwatch(bool dontStart = false);
    void start();
    // Seconds since start; -1.0 when not running.
    double elapsed() const;

private:
    int64_t startSeconds_ = 0;
    int32_t startMicroseconds_ = 0;
    bool running_ = false;
};
