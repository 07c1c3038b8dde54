/*
 * Tests the stepping loop of vandorThread and the context-holding vandorCtxThread: stopping before
 * or during a run, that a stopped body does not step again, and the order of context calls around
 * the loop. The test bodies count their steps. The context double records each successful call and
 * can be set to fail the make-current call.
 */
#include "framework/GlThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/GpuContext.h"

namespace {

// Counts its steps; optionally stops itself after a number of them.
class CountingThread : public vandorThread {
public:
    // stopAfter defaults to -1, which steps counting up from 1 never reaches, so such a body stops
    // only when told to.
    void step() override {
        ++steps;
        if (steps == stopAfter) {
            requestStop();
        }
    }
    int steps = 0;
    int stopAfter = -1;
};

TEST(GlThreadTest, StopBeforeRunRunsNoStepAndAStoppedBodyStaysStopped) {
    CountingThread body;
    body.requestStop();
    body.run();
    EXPECT_EQ(body.steps, 0);

    CountingThread stopping;
    stopping.stopAfter = 3;
    stopping.run();
    EXPECT_EQ(stopping.steps, 3);
    stopping.run();
    EXPECT_EQ(stopping.steps, 3);
}

// A step that waits inside until the test has asked to stop.
class BlockingThread : public vandorThread {
public:
    // Announces each start under the mutex, then blocks until the test sets released, so the test
    // can request a stop while a step is in progress.
    void step() override {
        std::unique_lock<std::mutex> lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        ++finished;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int finished = 0;
    bool released = false;
};

TEST(GlThreadTest, AStopDuringAStepLetsThatStepFinish) {
    BlockingThread body;
    std::thread worker([&body] { body.run(); });
    {
        std::unique_lock<std::mutex> lock(body.mutex);
        body.changed.wait(lock, [&body] { return body.started == 1; });
    }
    // The stop is requested while the step is parked in its wait. That step still completes, and
    // the loop ends before a second one starts.
    body.requestStop();
    {
        // released is set under the mutex so the step's wait predicate cannot miss it between its
        // check and its sleep.
        std::lock_guard<std::mutex> lock(body.mutex);
        body.released = true;
    }
    body.changed.notify_all();
    worker.join();
    EXPECT_EQ(body.started, 1);
    EXPECT_EQ(body.finished, 1);
}

class RecordingContext : public vandor::GpuContext {
public:
    RecordingContext() : vandor::GpuContext("none") {}
    ErrorValue requestContext() override { return record("request"); }
    ErrorValue makeContextCurrent() override {
        // A refused make-current is not recorded, so calls lists only the calls that succeeded.
        return failCurrent ? ErrorValue("no context here") : record("current");
    }
    ErrorValue releaseContext() override { return record("release"); }

    ErrorValue record(const char* call) {
        calls.push_back(call);
        return ErrorValue();
    }
    std::vector<std::string> calls;
    bool failCurrent = false;
};

class CountingCtxThread : public vandorCtxThread {
public:
    using vandorCtxThread::vandorCtxThread;
    void step() override {
        ++steps;
        requestStop();
    }
    int steps = 0;
};

TEST(GlThreadTest, TheContextThreadHoldsTheContextAroundItsLoop) {
    RecordingContext context;
    CountingCtxThread body(&context);
    std::thread worker([&body] { body.run(); });
    worker.join();
    EXPECT_EQ(body.steps, 1);
    EXPECT_EQ(context.calls, (std::vector<std::string>{"request", "current", "release"}));
    EXPECT_FALSE(body.contextFailure().isError());

    RecordingContext refusing;
    refusing.failCurrent = true;
    CountingCtxThread refused(&refusing);
    // This run happens on the test's own thread. With make-current refused no step runs, and the
    // context's error message is kept.
    refused.run();
    EXPECT_EQ(refused.steps, 0);
    EXPECT_EQ(refused.contextFailure().getMsg(), "no context here");

    CountingCtxThread without(nullptr);
    without.run();
    EXPECT_EQ(without.steps, 0);
    EXPECT_TRUE(without.contextFailure().isError());
}

}  // namespace
