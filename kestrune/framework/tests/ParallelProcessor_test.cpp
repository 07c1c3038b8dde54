/*
 * Tests GenericParallelProcessor through ThreadProbe, which records the index and thread of each
 * call and can be made to fail at chosen indices. The tests cover thread-count limits, models that
 * run in the calling thread, refused settings leaving state unchanged, and runs that fail before
 * any index starts. The rest check how failures and escaping exceptions from several indices join
 * into one ErrorValue: the latest index comes first, and the error code comes from the lowest
 * failing index.
 */
#include "framework/ParallelProcessor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/tests/ProcessorProbes.h"

namespace {

using kestrune_test::ThreadProbe;

// Integer modes set directly, including mode 6, which a run with two threads refuses.
const int32_t kEveryMode[] = {0, 1, 2, 3, 4, 5, 6, 7};

// With one thread, either by default or set explicitly, every mode runs only index 0 in the
// caller. Even mode 6, which fails with two threads, succeeds here, so the mode is not consulted
// for a single index.
TEST(ParallelProcessorTest, AtMostOneThreadRunsIndexZeroInTheCallerInEveryMode) {
    for (const int32_t threads : {0, 1}) {
        for (const int32_t mode : kEveryMode) {
            ThreadProbe probe;
            ASSERT_FALSE(probe.setThreadingMode(mode).isError());
            if (threads > 0) {
                ASSERT_FALSE(probe.setNumThreads(threads).isError());
            }
            EXPECT_FALSE(probe.run().isError()) << mode;
            const auto calls = probe.takeCalls();
            ASSERT_EQ(calls.size(), 1u) << mode;
            EXPECT_EQ(calls[0].index, 0);
            EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
        }
    }
}

// Counts below one are stored as 1 without error, and 1024 is the largest count accepted. The
// refused 1025 and 2147483647 leave the stored value at 1024, set by the case before them.
TEST(ParallelProcessorTest, ThreadCountsBelowOneAreOneAndHugeCountsAreRefused) {
    ThreadProbe probe;
    const struct {
        int32_t requested;
        int32_t stored;
        bool refused;
    } cases[] = {
        {0, 1, false},       {-5, 1, false},     {3, 3, false},
        {1024, 1024, false}, {1025, 1024, true}, {2147483647, 1024, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(probe.setNumThreads(c.requested).isError(), c.refused) << c.requested;
        EXPECT_EQ(probe.getNumThreads(), c.stored) << c.requested;
    }
}

// Both models run indices 0 to 3 one after another, in order, in the calling thread.
TEST(ParallelProcessorTest, SequentialModelsRunEveryIndexInOrderInTheCaller) {
    for (const char* model : {"None", "OpenMP"}) {
        ThreadProbe probe;
        ASSERT_FALSE(probe.setThreadingModel(model).isError());
        ASSERT_FALSE(probe.setNumThreads(4).isError());
        EXPECT_FALSE(probe.run().isError());
        const auto calls = probe.takeCalls();
        ASSERT_EQ(calls.size(), 4u);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(calls[static_cast<size_t>(i)].index, i);
            EXPECT_EQ(calls[static_cast<size_t>(i)].thread, std::this_thread::get_id());
        }
    }
}

// An unknown model name is refused with a message, and the mode stays at the last accepted one.
TEST(ParallelProcessorTest, RefusedSettingsChangeNothing) {
    ThreadProbe probe;
    ASSERT_FALSE(probe.setThreadingModel("None").isError());
    const ErrorValue refused = probe.setThreadingModel("threads");
    EXPECT_EQ(refused.getMsg(), "invalid threading model 'threads'");
    EXPECT_EQ(probe.getThreadingMode(), THREADING_NONE);
}

// Runs with two threads that fail before any thread starts.
TEST(ParallelProcessorTest, RunsWithoutAUsableModelOrPoolFail) {
    struct Case {
        const char* what;
        int32_t mode;
        const char* group;
        const char* message;
    };
    // Mode 3 behaves as the shared-pool model. A run fails with code 0 when the mode is invalid or
    // when the group has no shared pool, including the group named "default".
    const Case cases[] = {
        {"no mode 6", 6, "", "internal error: invalid threading mode 6"},
        {"negative mode", -1, "", "internal error: invalid threading mode -1"},
        {"shared without group", 3, "",
         "Error processing, shared threadpool for group '' is NULL!"},
        {"group default", 3, "default",
         "Error processing, shared threadpool for group 'default' is NULL!"},
    };
    for (const Case& c : cases) {
        ThreadProbe probe;
        ASSERT_FALSE(probe.setThreadingMode(c.mode).isError());
        ASSERT_FALSE(probe.setThreadGroupId(c.group).isError());
        ASSERT_FALSE(probe.setNumThreads(2).isError());
        const ErrorValue result = probe.run();
        EXPECT_TRUE(result.isError()) << c.what;
        EXPECT_EQ(result.getMsg(), c.message) << c.what;
        EXPECT_EQ(result.getErrorCode(), 0) << c.what;
        // These failures happen before any index runs, so no call is recorded.
        EXPECT_TRUE(probe.takeCalls().empty()) << c.what;
    }
}

// Under "native", setThreadGroupId reports success but stores nothing. The later switch to the
// shared model therefore finds the empty group and no pool.
TEST(ParallelProcessorTest, GroupIdIsKeptOnlyInTheSharedModel) {
    ThreadProbe probe;
    ASSERT_FALSE(probe.setThreadingModel("native").isError());
    EXPECT_FALSE(probe.setThreadGroupId("late-group").isError());
    EXPECT_EQ(probe.getThreadGroupId(), "");
    ASSERT_FALSE(probe.setThreadingModel("shared-pthread-pool").isError());
    ASSERT_FALSE(probe.setNumThreads(2).isError());
    EXPECT_EQ(probe.run().getMsg(), "Error processing, shared threadpool for group '' is NULL!");
}

// Failures at indices 1 and 3 join as "stripe three failed\n  - stripe one failed", latest first.
// The code 5 comes from index 1, the lowest failing index.
TEST(ParallelProcessorTest, FailuresJoinLatestFirstWithTheLowestIndexCode) {
    ThreadProbe probe;
    ASSERT_FALSE(probe.setThreadingModel("None").isError());
    ASSERT_FALSE(probe.setNumThreads(5).isError());
    probe.failAt(1, ErrorValue(5, "stripe one failed"));
    probe.failAt(3, ErrorValue(9, "stripe three failed"));
    const ErrorValue result = probe.run();
    EXPECT_TRUE(result.isError());
    EXPECT_EQ(result.getMsg(), "stripe three failed\n  - stripe one failed");
    EXPECT_EQ(result.getErrorCode(), 5);
    EXPECT_EQ(probe.takeCalls().size(), 5u);  // a failure stops no other index
}

// Indices 0, 1 and 2 throw an ErrorValue, a std::exception and an int respectively; the fourth
// index succeeds.
class ThrowingProbe : public GenericParallelProcessor {
public:
    ErrorValue runThread(int32_t threadIndex) override {
        switch (threadIndex) {
            case 0:
                throw ErrorValue(7, "thrown value");
            case 1:
                throw std::runtime_error("out of range");
            case 2:
                throw 42;
            default:
                return ErrorValue();
        }
    }
};

// A thrown ErrorValue keeps its own message and code. A std::exception becomes "Exception in
// thread N: " followed by its text, and any other type becomes "Unknown exception in thread N".
// The code 7 comes from index 0, the lowest failing index.
TEST(ParallelProcessorTest, EscapingExceptionsAreReportedForTheirIndex) {
    ThrowingProbe probe;
    ASSERT_FALSE(probe.setThreadingModel("None").isError());
    ASSERT_FALSE(probe.setNumThreads(4).isError());
    const ErrorValue result = probe.run();
    EXPECT_EQ(result.getMsg(),
              "Unknown exception in thread 2\n  - Exception in thread 1: out of range\n  - thrown "
              "value");
    EXPECT_EQ(result.getErrorCode(), 7);
}

}  // namespace
