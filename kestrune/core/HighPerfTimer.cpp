/*
 * Measures intervals for HighPerfTimer through an owned HighPerfTimerImpl. By default that is one
 * reading CLOCK_MONOTONIC as nanoseconds, with a frequency of 1,000,000,000. start stores a
 * reading. Each elapsed call takes a new stop reading and turns the microseconds since that start
 * into seconds, so it can be called again without a new start.
 */
#include "core/HighPerfTimer.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/ErrorValue.h"

namespace Oxel {

namespace {
void reportFailure(const char* what) {
    const std::string text = getLastErrorText();
    fprintf(stderr, "%s'%s'\n", what, text.c_str());
}
}  // namespace

HighPerfTimerMonotonic::HighPerfTimerMonotonic() {
    struct timespec resolution = {};
    // When the resolution query fails the frequency stays 0, and microsecondsBetween then returns
    // 0 for every interval.
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) {
        reportFailure("QueryPerformanceFrequency failed. ");
        return;
    }
    frequency_ = 1000000000;
}

bool HighPerfTimerMonotonic::read(int64_t& reading) {
    struct timespec now = {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return false;
    }
    reading = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

void HighPerfTimerMonotonic::start() {
    if (!read(startReading_)) {
        reportFailure("start(): QueryPerformanceCounter failed. ");
    }
}

uint32_t HighPerfTimerMonotonic::stop() {
    // On a failed read the previous stop reading stays, and the interval is computed from it.
    if (!read(stopReading_)) {
        reportFailure("stop(): QueryPerformanceCounter failed. ");
    }
    return microsecondsBetween(startReading_, stopReading_, frequency_);
}

uint32_t HighPerfTimerMonotonic::microsecondsBetween(int64_t start, int64_t stop,
                                                     int64_t frequency) {
    if (frequency <= 0) {
        return 0;
    }
    const int64_t ticks = stop - start;
    // Splitting whole seconds from the remainder keeps the product small: 2,500,000,000 ticks at
    // 1e9 give 2 * 1,000,000 + 500,000,000 * 1,000,000 / 1e9 = 2,500,000.
    const int64_t whole = ticks / frequency;
    const int64_t part = ticks % frequency;
    const int64_t microseconds = whole * 1000000 + part * 1000000 / frequency;
    return static_cast<uint32_t>(static_cast<uint64_t>(microseconds));
}

}  // namespace Oxel

HighPerfTimer::HighPerfTimer() : implementation_(new Oxel::HighPerfTimerMonotonic()) {}

HighPerfTimer::HighPerfTimer(std::unique_ptr<Oxel::HighPerfTimerImpl> implementation)
    : implementation_(std::move(implementation)) {}

HighPerfTimer::~HighPerfTimer() = default;

void HighPerfTimer::start() {
    implementation_->start();
    running_ = true;
}

double HighPerfTimer::elapsed() {
    if (!running_) {
        return -1.0;
    }
    return implementation_->stop() / 1000000.0;
}
