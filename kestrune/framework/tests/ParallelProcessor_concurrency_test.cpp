#include "framework/ParallelProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/SharedThreadPoolRegistry.h"
#include "framework/tests/ProcessorProbes.h"

namespace {

using kestrune_test::ConcurrencyProbe;
using kestrune_test::ThreadProbe;

struct ModelCase {
    const char* model;
    bool freshThreads;  // one new thread per index
    bool inCaller;      // every index in the calling thread
};

// The OpenMP model is checked in the plain tests: ThreadSanitizer cannot see
// libgomp's synchronisation.
const ModelCase kModels[] = {
    {"default", true, false},       {"native", true, false},
    {"pthread-pool", false, false}, {"shared-pthread-pool", false, false},
    {"Boost", true, false},         {"None", false, true},
};

void setUp(GenericParallelProcessor& processor, const char* model, int32_t threads,
           const std::string& group = "workers") {
    ASSERT_FALSE(processor.setThreadingModel(model).isError());
    ASSERT_FALSE(processor.setThreadGroupId(group).isError());
    ASSERT_FALSE(processor.setNumThreads(threads).isError());
}

TEST(ParallelProcessorConcurrencyTest, EveryModelRunsEachIndexOnceOnItsThreads) {
    for (const ModelCase& c : kModels) {
        ThreadProbe probe;
        setUp(probe, c.model, 6);
        for (int round = 0; round < 3; ++round) {
            ASSERT_FALSE(probe.run().isError()) << c.model;
            std::set<int32_t> indices;
            std::set<std::thread::id> threads;
            for (const auto& call : probe.takeCalls()) {
                indices.insert(call.index);
                threads.insert(call.thread);
                EXPECT_EQ(call.thread == std::this_thread::get_id(), c.inCaller) << c.model;
            }
            EXPECT_EQ(indices, (std::set<int32_t>{0, 1, 2, 3, 4, 5})) << c.model;
            if (c.freshThreads) {
                EXPECT_EQ(threads.size(), 6u) << c.model;
            }
        }
    }
}

TEST(ParallelProcessorConcurrencyTest, FailuresJoinInIndexOrderUnderEveryModel) {
    for (const ModelCase& c : kModels) {
        ThreadProbe probe;
        setUp(probe, c.model, 4);
        probe.failAt(1, ErrorValue(5, "index 1 failed"));
        probe.failAt(3, ErrorValue(8, "index 3 failed"));
        const ErrorValue result = probe.run();
        EXPECT_EQ(result.getMsg(), "index 3 failed\n  - index 1 failed") << c.model;
        EXPECT_EQ(result.getErrorCode(), 5) << c.model;
    }
}

class ThrowingProbe : public GenericParallelProcessor {
public:
    ErrorValue runThread(int32_t threadIndex) override {
        if (threadIndex % 2 == 1) {
            throw std::runtime_error("bad stripe");
        }
        return ErrorValue();
    }
};

// The pools keep all their workers after exceptions: the concurrency probe of
// the same group needs every one of them at once afterwards.
TEST(ParallelProcessorConcurrencyTest, ExceptionsAreReportedAndCostNoWorker) {
    for (const ModelCase& c : kModels) {
        ThrowingProbe throwing;
        setUp(throwing, c.model, 4, "throwing");
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(throwing.run().getMsg(),
                      "Exception in thread 3: bad stripe\n  - Exception in thread 1: bad stripe")
                << c.model;
        }
    }
    ConcurrencyProbe together;
    setUp(together, "shared-pthread-pool", 4, "throwing");
    EXPECT_FALSE(together.run().isError());
}

TEST(ParallelProcessorConcurrencyTest, PrivatePoolFollowsTheThreadCount) {
    ConcurrencyProbe probe;
    setUp(probe, "pthread-pool", 3);
    EXPECT_FALSE(probe.run().isError());
    for (const int32_t threads : {7, 2, 5}) {
        ASSERT_FALSE(probe.setNumThreads(threads).isError());
        EXPECT_FALSE(probe.run().isError()) << threads;
    }
    // Leaving the model and coming back keeps the pool.
    ASSERT_FALSE(probe.setThreadingModel("None").isError());
    ASSERT_FALSE(probe.setThreadingModel("pthread-pool").isError());
    EXPECT_FALSE(probe.run().isError());
}

TEST(ParallelProcessorConcurrencyTest, SharedPoolGrowsToTheLargestCountOfItsGroup) {
    SharedThreadPoolRegistry& registry = SharedThreadPoolRegistry::instance();
    {
        ConcurrencyProbe small;
        setUp(small, "shared-pthread-pool", 2, "grow");
        ConcurrencyProbe large;
        setUp(large, "shared-pthread-pool", 6, "grow");
        EXPECT_FALSE(large.run().isError());
        EXPECT_FALSE(small.run().isError());
        ASSERT_FALSE(large.setNumThreads(3).isError());
        EXPECT_EQ(registry.acquire("grow")->size(), 6u);  // never shrinks
        registry.release("grow");

        // A processor whose count was set before it joined brings its count along.
        ConcurrencyProbe late;
        ASSERT_FALSE(late.setNumThreads(8).isError());
        ASSERT_FALSE(late.setThreadingModel("shared-pthread-pool").isError());
        ASSERT_FALSE(late.setThreadGroupId("grow").isError());
        EXPECT_EQ(registry.acquire("grow")->size(), 8u);
        registry.release("grow");
        EXPECT_FALSE(late.run().isError());

        // Moving to another group gives the old group's reference back.
        ASSERT_FALSE(late.setThreadGroupId("other").isError());
        EXPECT_EQ(registry.acquire("other")->size(), 8u);
        registry.release("other");
    }
    // Every processor gave its reference back: the group starts afresh.
    EXPECT_EQ(registry.acquire("grow")->size(), 1u);
    registry.release("grow");
    EXPECT_EQ(registry.acquire("other")->size(), 1u);
    registry.release("other");
}

// Processors of one group run at the same time from different threads; each
// run waits for the whole pool, but every run gets its own results.
TEST(ParallelProcessorConcurrencyTest, ProcessorsOfOneGroupRunConcurrently) {
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([t] {
            ThreadProbe probe;
            setUp(probe, "shared-pthread-pool", 3, "busy");
            probe.failAt(t % 3, ErrorValue(t, "caller %d", t));
            for (int round = 0; round < 50; ++round) {
                const ErrorValue result = probe.run();
                EXPECT_EQ(result.getMsg(), "caller " + std::to_string(t));
                EXPECT_EQ(probe.takeCalls().size(), 3u);
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
}

}  // namespace
