/*
 * Reads the wall clock and the local time-zone settings, sleeps, and times intervals. A Stopwatch
 * stores the seconds and microseconds of its start, and elapsed subtracts them from a fresh
 * reading.
 */
#include "core/Stopwatch.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

int getTimeOfDay(TimeOfDay* time, TimeZoneInfo* zone) {
    if (time != nullptr) {
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        time->seconds = static_cast<int64_t>(now.tv_sec);
        time->microseconds = static_cast<int32_t>(now.tv_nsec / 1000);
    }
    if (zone != nullptr) {
        static std::once_flag zoneRead;
        // tzset fills the C library's timezone and daylight globals, and call_once runs it a
        // single time even when threads ask at once. timezone holds seconds west of UTC.
        std::call_once(zoneRead, [] { tzset(); });
        zone->minutesWest = static_cast<int32_t>(timezone / 60);
        zone->daylight = daylight;
    }
    return 0;
}

void sleepMs(int32_t milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

Stopwatch::Stopwatch(bool dontStart) {
    if (!dontStart) {
        start();
    }
}

void Stopwatch::start() {
    TimeOfDay now;
    getTimeOfDay(&now, nullptr);
    startSeconds_ = now.seconds;
    startMicroseconds_ = now.microseconds;
    running_ = true;
}

double Stopwatch::elapsed() const {
    if (!running_) {
        return -1.0;
    }
    TimeOfDay now;
    getTimeOfDay(&now, nullptr);
    // The microsecond part may come out negative, and the seconds make up for it: a start at 10 s
    // 900000 µs and a reading at 11 s 100000 µs give -0.8 + 1 = 0.2 s.
    return (now.microseconds - startMicroseconds_) / 1000000.0 +
           static_cast<double>(now.seconds - startSeconds_);
}
