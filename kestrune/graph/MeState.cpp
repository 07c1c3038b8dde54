/*
 * Keeps the last failure for a render manager under a recursive lock and announces each new
 * failure through errorSignal_.
 */
#include "graph/MeState.h"

void MeState::setError(const ErrorValue& failure) {
    // Non-failures are ignored, so a success never replaces a stored failure.
    if (!failure.isError()) {
        return;
    }
    // Because the lock is recursive, a slot called by the signal can call getError or hasError on
    // the same thread without deadlock.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    error_ = failure;
    errorSignal_(failure);
}

ErrorValue MeState::getError() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return error_;
}

bool MeState::hasError() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return error_.isError();
}
