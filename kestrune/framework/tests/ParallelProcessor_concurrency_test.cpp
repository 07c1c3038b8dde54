#include "framework/ParallelProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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

// Where a model runs the indices.
enum class Placement {
    FreshThreads,   // one new thread per index
    PoolAndCaller,  // index 0 in the caller, the others on pool workers
    Caller,         // every index in the calling thread
};

struct ModelCase {
    const char* model;
    Placement placement;
};

const ModelCase kModels[] = {
    {"default", Placement::FreshThreads},
    {"native", Placement::FreshThreads},
    {"pthread-pool", Placement::PoolAndCaller},
    {"shared-pthread-pool", Placement::PoolAndCaller},
    {"Boost", Placement::FreshThreads},
    {"OpenMP", Placement::Caller},
    {"None", Placement::Caller},
};

bool runsInCaller(Placement placement, int32_t index) {
    return placement == Placement::Caller || (placement == Placement::PoolAndCaller && index == 0);
}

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
                EXPECT_EQ(call.thread == std::this_thread::get_id(),
                          runsInCaller(c.placement, call.index))
                    << c.model << ", index " << call.index;
            }
            EXPECT_EQ(indices, (std::set<int32_t>{0, 1, 2, 3, 4, 5})) << c.model;
            if (c.placement == Placement::FreshThreads) {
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

// Processors of one group run at the same time from different threads; every
// run gets its own results.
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

// Blocks one index until the test opens the gate, and tells when it is there.
class GatedProbe : public GenericParallelProcessor {
public:
    explicit GatedProbe(int32_t gatedIndex) : gatedIndex_(gatedIndex) {}

    ErrorValue runThread(int32_t threadIndex) override {
        if (threadIndex == gatedIndex_) {
            std::unique_lock<std::mutex> lock(mutex_);
            arrived_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        }
        return ErrorValue();
    }
    void waitUntilArrived() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return arrived_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    const int32_t gatedIndex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

// One run of the group holds a worker; another run of the same group must
// still end, since it waits for its own tasks only. The deadline only turns a
// run that waits for the other one into a failure instead of a hang.
TEST(ParallelProcessorConcurrencyTest, TwoRunsOnOneGroupFinishIndependently) {
    GatedProbe held(1);
    setUp(held, "shared-pthread-pool", 2, "independent");
    std::thread holder([&held] { EXPECT_FALSE(held.run().isError()); });
    held.waitUntilArrived();

    ThreadProbe free;
    setUp(free, "shared-pthread-pool", 2, "independent");
    std::mutex mutex;
    std::condition_variable ended;
    bool freeEnded = false;
    std::thread runner([&] {
        EXPECT_FALSE(free.run().isError());
        std::lock_guard<std::mutex> lock(mutex);
        freeEnded = true;
        ended.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(ended.wait_for(lock, std::chrono::seconds(20), [&] { return freeEnded; }));
    }
    held.open();
    runner.join();
    holder.join();
    EXPECT_EQ(free.takeCalls().size(), 2u);
}

// Each index runs an inner processor of the shared group "nested".
class NestingProbe : public GenericParallelProcessor {
public:
    static constexpr int32_t kIndices = 3;

    NestingProbe() {
        for (ThreadProbe& inner : inner_) {
            setUp(inner, "shared-pthread-pool", kIndices, "nested");
            inner.failAt(2, ErrorValue(4, "inner index 2 failed"));
        }
    }
    ErrorValue runThread(int32_t threadIndex) override { return inner_[threadIndex].run(); }
    ThreadProbe& inner(int32_t index) { return inner_[index]; }

private:
    ThreadProbe inner_[kIndices];
};

// A run from a pool task cannot count on that pool's free workers, which may
// all be waiting in the same place: its indices run in the task's own thread.
TEST(ParallelProcessorConcurrencyTest, ARunInsideAPoolTaskEnds) {
    for (const char* model : {"pthread-pool", "shared-pthread-pool"}) {
        NestingProbe outer;
        setUp(outer, model, NestingProbe::kIndices, "nested");
        for (int round = 0; round < 3; ++round) {
            const ErrorValue result = outer.run();
            EXPECT_EQ(result.getMsg(),
                      "inner index 2 failed\n  - inner index 2 failed\n  - inner index 2 failed")
                << model;
            EXPECT_EQ(result.getErrorCode(), 4) << model;
            for (int32_t index = 0; index < NestingProbe::kIndices; ++index) {
                std::set<int32_t> indices;
                std::set<std::thread::id> threads;
                for (const auto& call : outer.inner(index).takeCalls()) {
                    indices.insert(call.index);
                    threads.insert(call.thread);
                }
                EXPECT_EQ(indices, (std::set<int32_t>{0, 1, 2})) << model;
                // Outer index 0 runs in the caller, which may use the pool.
                if (index > 0) {
                    EXPECT_EQ(threads.size(), 1u) << model << ", outer index " << index;
                }
            }
        }
    }
}

}  // namespace
