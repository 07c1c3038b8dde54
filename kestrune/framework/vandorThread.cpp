/*
 * Runs step in a loop until it sees the stop flag; the flag is guarded by the mutex and is never
 * cleared.
 */
#include "framework/vandorThread.h"

void vandorThread::run() {
    while (!stopRequested()) {
        step();
    }
}

void vandorThread::requestStop() {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
}

bool vandorThread::stopRequested() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return stop_;
}
