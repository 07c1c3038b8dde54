#pragma once

#include <boost/signals2/signal.hpp>

#include <mutex>

#include "core/ErrorObject.h"
#include "core/ErrorValue.h"

// The failure last reported by a render manager's background workers; every
// later frame reports it instead of running. Nothing clears it.
class MeState : public ErrorObject {
public:
    using ErrorSignal = boost::signals2::signal<void(ErrorValue)>;

    MeState() : ErrorObject(PLAIN, "MeState") {}
    ~MeState() override = default;

    MeState(const MeState&) = delete;
    MeState& operator=(const MeState&) = delete;

    // Only a failure is kept; the signal is emitted with it, under the lock.
    void setError(const ErrorValue& failure);
    ErrorValue getError() const;
    bool hasError() const;
    ErrorSignal& errorSignal() { return errorSignal_; }

private:
    mutable std::recursive_mutex lock_;
    ErrorValue error_;
    ErrorSignal errorSignal_;
};
