#pragma once

#include <cstdint>
#include <mutex>

#include "core/ErrorValue.h"

namespace vandor {
class GpuContext;
}  // namespace vandor

// Thread body of the GPU side: run repeats step until requestStop. It starts
// no thread itself: the caller runs it on the thread that is to do the work.
class vandorThread {
public:
    vandorThread() = default;
    virtual ~vandorThread() = default;

    vandorThread(const vandorThread&) = delete;
    vandorThread& operator=(const vandorThread&) = delete;

    virtual void start() {}
    // Returns at the first check after requestStop; the flag is never
    // cleared, so a later run returns at once.
    virtual void run();
    // One unit of work, run without the mutex held.
    virtual void step() = 0;
    // From any thread; a step that runs is not interrupted.
    virtual void requestStop();

    bool stopRequested() const;

private:
    mutable std::mutex mutex_;
    bool stop_ = false;
};

class vandorCtxThread;

namespace vandor {

// Hands out GL contexts for the threads of a GPU context.
class GlContextProvider {
public:
    virtual ~GlContextProvider() = default;
    virtual ErrorValue requestContext(vandorCtxThread* thread) = 0;
    virtual ErrorValue makeContextCurrent(vandorCtxThread* thread) = 0;
    virtual ErrorValue releaseContext(vandorCtxThread* thread) = 0;
};

}  // namespace vandor

// A thread body that uses a GL context of its owner's GPU context; the class
// deriving from it requests the context at start, makes it current around
// its loop and releases it.
class vandorCtxThread : public vandorThread {
public:
    vandorCtxThread(vandor::GpuContext* context, vandor::GlContextProvider* provider)
        : gpuContext(context), contextProvider(provider) {}

    // Neither owned; null without a GPU context.
    vandor::GpuContext* gpuContext = nullptr;
    vandor::GlContextProvider* contextProvider = nullptr;
    int32_t pauseCount = 0;

protected:
    // For the deriving class; nothing here takes it.
    std::mutex contextMutex;
};
