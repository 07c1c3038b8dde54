#pragma once

#include <cstdint>
#include <mutex>

#include "core/ErrorValue.h"

namespace vandor {
class GpuContext;
}  // namespace vandor

// A thread body that repeats a work step until asked to stop. It starts no
// thread itself: whoever drives it calls run on the thread that works, and
// requestStop from any thread. A stopped body stays stopped.
class vandorThread {
public:
    vandorThread() = default;
    virtual ~vandorThread() = default;
    vandorThread(const vandorThread&) = delete;
    vandorThread& operator=(const vandorThread&) = delete;

    virtual void onStart() {}
    // Calls step until the stop flag is seen; a running step is not interrupted.
    virtual void run();
    virtual void step() = 0;
    virtual void requestStop();

    bool stopRequested() const;

private:
    mutable std::mutex mutex_;
    bool stop_ = false;
};

// The body that carries a GL context: run makes the owner's GPU context
// current on the calling thread for the whole loop and releases it afterwards.
class vandorCtxThread : public vandorThread {
public:
    explicit vandorCtxThread(vandor::GpuContext* gpuContext) : gpuContext(gpuContext) {}

    // Without a context, or when it cannot be had, no step runs and the
    // failure is kept.
    void run() override;
    // The failure of getting, making current or releasing the GL context.
    ErrorValue contextFailure() const;

    vandor::GpuContext* gpuContext;
    int32_t pauseCount = 0;

private:
    mutable std::mutex contextMutex_;
    ErrorValue contextFailure_;
};
