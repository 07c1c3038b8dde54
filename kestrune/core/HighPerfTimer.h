#pragma once

#include <cstdint>
#include <memory>

namespace Oxel {

// Platform timer behind HighPerfTimer.
class HighPerfTimerImpl {
public:
    virtual ~HighPerfTimerImpl() = default;
    virtual void start() = 0;
    // Microseconds since start, cut to 32 bits.
    virtual uint32_t stop() = 0;
};

// The monotonic clock read as a counter of nanoseconds.
class HighPerfTimerMonotonic : public HighPerfTimerImpl {
public:
    HighPerfTimerMonotonic();
    void start() override;
    uint32_t stop() override;

    // (stop - start) * 1,000,000 / frequency without intermediate overflow.
    static uint32_t microsecondsBetween(int64_t start, int64_t stop, int64_t frequency);

private:
    bool read(int64_t& reading);

    int64_t frequency_ = 0;
    int64_t startReading_ = 0;
    int64_t stopReading_ = 0;
};

// The counter-based implementation under the name the rest of the library knows.
using HighPerfTimerWindows = HighPerfTimerMonotonic;

}  // namespace Oxel

// Timer behind the "BENCH" timing lines.
class HighPerfTimer {
public:
    HighPerfTimer();
    explicit HighPerfTimer(std::unique_ptr<Oxel::HighPerfTimerImpl> implementation);
    ~HighPerfTimer();
    HighPerfTimer(const HighPerfTimer&) = delete;
    HighPerfTimer& operator=(const HighPerfTimer&) = delete;

    void start();
    // Seconds since start; -1.0 before the first start.
    double elapsed();

private:
    bool running_ = false;
    std::unique_ptr<Oxel::HighPerfTimerImpl> implementation_;
};
