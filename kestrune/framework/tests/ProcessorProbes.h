#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ErrorValue.h"
#include "framework/ParallelProcessor.h"

namespace kestrune_test {

// Records which thread ran each index, in call order, and answers with the
// failure set for an index.
class ThreadProbe : public GenericParallelProcessor {
public:
    struct Call {
        int32_t index;
        std::thread::id thread;
    };

    ErrorValue runThread(int32_t threadIndex) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back({threadIndex, std::this_thread::get_id()});
        }
        auto failure = failures_.find(threadIndex);
        return failure == failures_.end() ? ErrorValue() : failure->second;
    }

    void failAt(int32_t index, const ErrorValue& failure) { failures_[index] = failure; }
    void setShortcut(bool on) { singleThreadShortcut_ = on; }

    std::vector<Call> takeCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Call> calls;
        calls.swap(calls_);
        return calls;
    }

private:
    std::map<int32_t, ErrorValue> failures_;
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// Every index waits until all of them run at the same time, so a run passes
// only when the model gives it as many concurrent threads as indices. The
// deadline only turns a missing worker into a failure instead of a hang.
class ConcurrencyProbe : public GenericParallelProcessor {
public:
    ErrorValue runThread(int32_t threadIndex) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (++arrived_ == getNumThreads()) {
            arrived_ = 0;
            ++generation_;
            everyoneArrived_.notify_all();
            return ErrorValue();
        }
        const int32_t generation = generation_;
        const bool together = everyoneArrived_.wait_for(lock, std::chrono::seconds(20),
                                                        [&] { return generation_ != generation; });
        return together ? ErrorValue() : ErrorValue("index %d ran alone", threadIndex);
    }

private:
    std::mutex mutex_;
    std::condition_variable everyoneArrived_;
    int32_t arrived_ = 0;
    int32_t generation_ = 0;
};

}  // namespace kestrune_test
