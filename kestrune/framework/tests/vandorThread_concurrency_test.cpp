/*
 * Checks vandorThread's stop rule with a thread whose chosen step blocks on a condition variable.
 * A stop before run runs no step, even over two runs. A stop during a step lets that step finish
 * and starts no other.
 */
#include "framework/vandorThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Counts its steps; step number `blockAt` waits until released.
class CountingThread : public vandorThread {
public:
    void step() override {
        // Steps count from 1, so blockAt 0 never blocks.
        const int number = ++steps;
        if (number != blockAt) {
            return;
        }
        std::unique_lock<std::mutex> hold(mutex);
        inStep = true;
        changed.notify_all();
        changed.wait(hold, [this] { return released; });
    }

    std::atomic<int> steps{0};
    int blockAt = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool inStep = false;
    bool released = false;
};

TEST(vandorThread, StopBeforeRunRunsNoStep) {
    CountingThread thread;
    thread.requestStop();
    thread.run();
    thread.run();
    EXPECT_EQ(thread.steps, 0);
}

TEST(vandorThread, StopDuringAStepLetsItFinishAndStartsNoOther) {
    CountingThread thread;
    thread.blockAt = 3;
    std::thread runner([&] { thread.run(); });
    {
        std::unique_lock<std::mutex> hold(thread.mutex);
        // Waits until the runner is inside step 3, so requestStop lands in the middle of a step.
        thread.changed.wait(hold, [&] { return thread.inStep; });
    }
    thread.requestStop();
    {
        std::lock_guard<std::mutex> hold(thread.mutex);
        thread.released = true;
    }
    thread.changed.notify_all();
    runner.join();
    EXPECT_EQ(thread.steps, 3);
    EXPECT_TRUE(thread.stopRequested());
}

}  // namespace
