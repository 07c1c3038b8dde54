/*
 * Runs a step loop until a mutex-guarded stop flag is set. The GL variant wraps that loop in
 * requesting, making current and releasing the GPU context, and keeps the failure for readers on
 * other threads.
 */
#include "framework/GlThread.h"

#include "framework/GpuContext.h"

void vandorThread::run() {
    while (!stopRequested()) {
        step();
    }
}

void vandorThread::requestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
}

bool vandorThread::stopRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

void vandorCtxThread::run() {
    ErrorValue failure;
    if (gpuContext == nullptr) {
        failure = ErrorValue("No GPU context to render in.");
    } else {
        failure = gpuContext->requestContext();
        if (!failure.isError()) {
            failure = gpuContext->makeContextCurrent();
        }
        if (!failure.isError()) {
            vandorThread::run();
            failure = gpuContext->releaseContext();
        }
    }
    // Stored under its own mutex so that another thread can read contextFailure once run has
    // returned.
    std::lock_guard<std::mutex> lock(contextMutex_);
    contextFailure_ = failure;
}

ErrorValue vandorCtxThread::contextFailure() const {
    std::lock_guard<std::mutex> lock(contextMutex_);
    return contextFailure_;
}
