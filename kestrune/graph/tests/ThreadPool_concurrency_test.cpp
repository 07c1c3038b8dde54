/*
 * Tests the frame thread pool from outside. Each test starts workers over ScriptedProcessor
 * instances and puts frame jobs on the pool's queue without blocking. It then polls with
 * eventually() until the done counter, the worker count or the log shows the expected state.
 * ScriptedProcessor records frame numbers under a mutex, because workers append while the test
 * thread reads. The fixture captures the log before each test and shuts the pool down after it, so
 * a failed assertion still stops the workers. The last test covers MeState alone: it keeps the
 * latest error and signals each one set.
 */
#include "graph/ThreadPool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/tests/support/CapturedLog.h"
#include "graph/MeState.h"
#include "graph/Processor.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Answers each frame number with its scripted result (success otherwise)
// and lists the frames it ran.
class ScriptedProcessor : public Processor {
public:
    ScriptedProcessor() : Processor(nullptr) {}

    ErrorValue process(const ImageDefinition& def) override {
        // The lock is taken before the frame is recorded and before the throw, so a throwing frame
        // still shows in frames(). lock_guard releases the lock while the exception unwinds.
        std::lock_guard<std::mutex> hold(mutex_);
        frames_.push_back(def.frameNumber);
        // The default of -100 is a frame number no test queues, so no frame throws unless a test
        // sets this.
        if (def.frameNumber == throwingFrame) {
            throw std::runtime_error("boom");
        }
        const auto scripted = results.find(def.frameNumber);
        // A frame with no scripted entry gets a default ErrorValue, which MeState does not count
        // as an error (see the MeState test).
        return scripted == results.end() ? ErrorValue() : scripted->second;
    }
    ErrorValue executeNodeAction(const ElementIdHashedString&, const std::string&) override {
        return ErrorValue();
    }
    ErrorValue setOutImages(boost::shared_ptr<OutputImageCollector>) override {
        return ErrorValue();
    }
    std::vector<int32_t> frames() const {
        std::lock_guard<std::mutex> hold(mutex_);
        // Returns a copy taken under the lock, so the caller can inspect it while workers keep
        // appending.
        return frames_;
    }

    // Tests fill this before start, while no worker reads it; process reads it under the mutex,
    // but writers here take no lock.
    std::map<int32_t, ErrorValue> results;
    int32_t throwingFrame = -100;

private:
    mutable std::mutex mutex_;
    std::vector<int32_t> frames_;
};

// Waits for a state that the workers reach; the bound only keeps a broken
// pool from hanging the run.
bool eventually(const std::function<bool()>& reached) {
    // Polls every millisecond for up to 30 seconds; false lets ASSERT_TRUE report a stuck pool
    // instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override { kestrune_test::startLogCapture(); }
    // processor is declared after pool, so it is destroyed first; shutting down here keeps workers
    // from calling a destroyed processor.
    void TearDown() override { pool.shutDown(); }

    // Queues a frame job without waiting for room in the queue.
    void queue(int32_t frame) {
        ImageDefinition def;
        def.frameNumber = frame;
        ACE_Message_Block* job = ThreadPool::makeFrameJob(def);
        // A zero timeout makes putq fail at once on a full queue instead of blocking the test
        // thread.
        ACE_Time_Value noWait(ACE_Time_Value::zero);
        if (pool.putq(job, &noWait) < 0) {
            // The queue did not take the block, so it is returned here to avoid leaking it.
            job->release();
            ADD_FAILURE() << "queue full for frame " << frame;
        }
    }
    void queueOther() {
        // An 8-byte data block that is not a frame job; once queued, the queue owns it. The first
        // test checks that jobs after it still run.
        auto* block = new ACE_Message_Block(8, ACE_Message_Block::MB_DATA);
        ASSERT_GE(pool.putq(block), 0);
    }

    MeState state;
    ThreadPool pool{&state};
    ScriptedProcessor processor;
};

TEST_F(ThreadPoolTest, RunsJobsInQueueOrderAndShutsDownWithCountsCleared) {
    // A pool that was never started counts as stopped, and shutting it down is harmless and leaves
    // zero threads.
    EXPECT_TRUE(pool.isStopped());
    pool.shutDown();
    EXPECT_EQ(pool.threadCount(), 0);

    pool.start({&processor});
    EXPECT_FALSE(pool.isStopped());
    EXPECT_EQ(pool.threadCount(), 1);
    for (int32_t frame = 1; frame <= 4; ++frame) {
        queue(frame);
        // Waiting for each frame before queueing the next fixes the order and makes framesDone
        // exactly equal to the frame number. The foreign block goes in between frames 2 and 3.
        ASSERT_TRUE(eventually([&] { return pool.framesDone() == frame; }));
        if (frame == 2) {
            queueOther();
        }
    }
    EXPECT_THAT(processor.frames(), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(pool.framesInProgress(), 0);
    EXPECT_FALSE(state.hasError());

    // Shutting down also clears the counters: framesDone returns to 0, not 4.
    pool.shutDown();
    EXPECT_TRUE(pool.isStopped());
    EXPECT_EQ(pool.threadCount(), 0);
    EXPECT_EQ(pool.framesDone(), 0);
    EXPECT_EQ(pool.framesInProgress(), 0);
}

TEST_F(ThreadPoolTest, StartingARunningPoolStartsItAfresh) {
    ScriptedProcessor second;
    pool.start({&processor});
    // Starting again replaces the workers: the count follows the new list of two processors. The
    // one queued job runs exactly once, on whichever worker takes it.
    pool.start({&processor, &second});
    EXPECT_EQ(pool.threadCount(), 2);
    queue(7);
    ASSERT_TRUE(eventually([&] { return pool.framesDone() == 1; }));
    EXPECT_EQ(processor.frames().size() + second.frames().size(), 1u);
}

// The thread library reads the environment as each thread starts: once
// start returns, changing the environment no longer races with that.
TEST_F(ThreadPoolTest, StartReturnsOnceEveryWorkerHasStarted) {
    // One processor per worker, eight in all. The vector is never resized afterwards, so the
    // pointers in workers stay valid.
    std::vector<ScriptedProcessor> processors(8);
    std::vector<Processor*> workers;
    for (ScriptedProcessor& each : processors) {
        workers.push_back(&each);
    }
    // Twenty start/shutDown rounds, each followed by 50 environment changes. If start returned
    // before a thread had read the environment, these writes would race with that read.
    for (int round = 0; round < 20; ++round) {
        pool.start(workers);
        for (int change = 0; change < 50; ++change) {
            ::setenv("KESTRUNE_POOL_TEST_SCRATCH", change % 2 == 0 ? "a" : "a longer value", 1);
            ::unsetenv("KESTRUNE_POOL_TEST_SCRATCH");
        }
        EXPECT_EQ(pool.threadCount(), 8);
        pool.shutDown();
    }
}

TEST_F(ThreadPoolTest, FirstFailureStopsThePoolAndLaterJobsAreDropped) {
    // With stopOnError, frame 1's failure ends every worker. Frame 2, queued after the stop, is
    // never processed, and the kept error stays frame 1's (code 1).
    pool.stopOnError = true;
    processor.results[1] = ErrorValue(1, "frame one failed");
    processor.results[2] = ErrorValue(2, "frame two failed");
    pool.start({&processor});
    queue(1);
    ASSERT_TRUE(eventually([&] { return pool.threadCount() == 0; }));
    EXPECT_TRUE(pool.isStopped());
    EXPECT_EQ(state.getError().getMsg(), "frame one failed");
    queue(2);
    pool.shutDown();
    EXPECT_THAT(processor.frames(), ElementsAre(1));
    EXPECT_EQ(state.getError().getErrorCode(), 1);
}

TEST_F(ThreadPoolTest, WithoutStopOnErrorTheWorkerStaysAndDropsJobsWhileAnErrorIsKept) {
    // Without stopOnError, the worker survives frame 1's failure but drops frame 2 because an
    // error is kept. Frame 2's scripted failure therefore never replaces frame 1's message.
    processor.results[1] = ErrorValue(1, "frame one failed");
    processor.results[2] = ErrorValue(2, "frame two failed");
    pool.start({&processor});
    queue(1);
    ASSERT_TRUE(eventually([&] { return pool.framesDone() == 1; }));
    queue(2);
    // The dropped job is only seen in the log.
    ASSERT_TRUE(eventually([&] {
        for (const std::string& text : kestrune_test::takeLoggedTexts()) {
            if (text.find("Global error detected (frame one failed)") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(pool.threadCount(), 1);
    EXPECT_FALSE(pool.isStopped());
    EXPECT_THAT(processor.frames(), ElementsAre(1));
    EXPECT_EQ(state.getError().getMsg(), "frame one failed");
}

TEST_F(ThreadPoolTest, AThrowingJobEndsItsWorkerAndBecomesTheError) {
    // An exception out of process ends its worker. The pool turns it into an error message that
    // starts with "std::exception in thread " and holds the exception text.
    processor.throwingFrame = 5;
    pool.start({&processor});
    queue(5);
    ASSERT_TRUE(eventually([&] { return pool.threadCount() == 0; }));
    EXPECT_THAT(state.getError().getMsg(), StartsWith("std::exception in thread "));
    EXPECT_THAT(state.getError().getMsg(), HasSubstr(": boom ("));
}

TEST(MeState, KeepsTheLastFailureAndSignalsIt) {
    MeState state;
    EXPECT_FALSE(state.hasError());
    std::vector<std::string> signalled;
    state.errorSignal().connect([&](ErrorValue e) { signalled.push_back(e.getMsg()); });
    // A default ErrorValue neither sets an error nor fires the signal, so only "first" and
    // "second" appear in signalled.
    state.setError(ErrorValue());
    EXPECT_FALSE(state.hasError());
    state.setError(ErrorValue("first"));
    state.setError(ErrorValue("second"));
    EXPECT_TRUE(state.hasError());
    EXPECT_EQ(state.getError().getMsg(), "second");
    EXPECT_THAT(signalled, ElementsAre("first", "second"));
}

}  // namespace
