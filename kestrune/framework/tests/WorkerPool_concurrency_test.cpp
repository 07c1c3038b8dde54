#include "framework/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/BasicLogger.h"
#include "core/tests/LogCapture.h"

namespace {

// A gate that tasks block on until the test opens it.
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Polls until the pool reports the size; workers end asynchronously.
bool reachesSize(const WorkerPool& pool, size_t expected) {
    for (int i = 0; i < 5000; ++i) {
        if (pool.size() == expected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(WorkerPoolTest, OneWorkerRunsTasksInScheduleOrder) {
    WorkerPool pool(1);
    std::vector<int> order;
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(pool.schedule([&order, i] { order.push_back(i); }));
    }
    EXPECT_TRUE(pool.schedule(WorkerPool::Task()));
    pool.wait();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    }
}

TEST(WorkerPoolTest, ScheduleSucceedsWhileEveryWorkerIsBusyAndWaitCoversAllCallers) {
    WorkerPool pool(2);
    Gate gate;
    std::atomic<int> done{0};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pool.schedule([&] {
            gate.pass();
            ++done;
        }));
    }
    // Another caller's tasks on the same pool.
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) {
            EXPECT_TRUE(pool.schedule([&done] { ++done; }));
        }
    });
    other.join();
    gate.open();
    pool.wait();
    EXPECT_EQ(done.load(), 22);
}

// A latch covers its own tasks only: its wait ends while another caller's task
// still holds a worker. Tasks count down also when they are empty or throw.
TEST(WorkerPoolTest, LatchWaitEndsWithItsOwnTasks) {
    WorkerPool pool(2);
    Gate gate;
    std::atomic<bool> heldStarted{false};
    WorkerPool::Latch held(1);
    ASSERT_TRUE(pool.schedule(
        [&] {
            heldStarted = true;
            gate.pass();
        },
        held));
    while (!heldStarted.load()) {
        std::this_thread::yield();
    }
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ran{0};
        WorkerPool::Latch own(6);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(pool.schedule([&ran] { ++ran; }, own));
        }
        ASSERT_TRUE(pool.schedule(WorkerPool::Task(), own));
        ASSERT_TRUE(pool.schedule([] { throw std::runtime_error("task failed"); }, own));
        pool.wait(own);
        EXPECT_EQ(ran.load(), 4);
    }
    gate.open();
    pool.wait(held);
}

// A batch wakes a worker for each of its tasks, also when every worker has
// gone to sleep: the tasks of a round meet at a barrier, which only as many
// workers running at once can pass. A round of fewer tasks than workers, and
// an empty task, count the latch down as well.
TEST(WorkerPoolTest, BatchWakesAWorkerPerTask) {
    constexpr size_t kWorkers = 4;
    WorkerPool pool(kWorkers);
    for (size_t tasks : {kWorkers, size_t(2), kWorkers, size_t(1)}) {
        // Longer than the workers look before they sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::mutex mutex;
        std::condition_variable arrived;
        size_t waiting = 0;
        bool allMet = true;
        std::vector<WorkerPool::Task> batch(tasks, [&] {
            std::unique_lock<std::mutex> lock(mutex);
            ++waiting;
            arrived.notify_all();
            // A bound instead of a hang when a worker was not woken.
            if (!arrived.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return waiting >= tasks; })) {
                allMet = false;
            }
        });
        batch.emplace_back();
        WorkerPool::Latch done(static_cast<uint32_t>(batch.size()));
        ASSERT_EQ(pool.schedule(batch.data(), batch.size(), done), batch.size());
        pool.wait(done);
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(waiting, tasks);
        EXPECT_TRUE(allMet);
    }
}

TEST(WorkerPoolTest, OnlyWorkerThreadsCountAsWorkers) {
    EXPECT_FALSE(WorkerPool::isWorkerThread());
    WorkerPool pool(1);
    std::atomic<bool> inTask{false};
    WorkerPool::Latch done(1);
    pool.schedule([&inTask] { inTask = WorkerPool::isWorkerThread(); }, done);
    pool.wait(done);
    EXPECT_TRUE(inTask.load());
}

TEST(WorkerPoolTest, ZeroWorkersKeepTasksQueuedUntilResize) {
    WorkerPool pool(0);
    EXPECT_EQ(pool.size(), 0u);
    pool.wait();  // nothing queued yet: returns at once
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i) {
        pool.schedule([&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 0);
    ASSERT_TRUE(pool.resize(2));
    EXPECT_EQ(pool.size(), 2u);
    pool.wait();
    EXPECT_EQ(ran.load(), 5);
}

TEST(WorkerPoolTest, ShrinkLetsRunningTasksFinishAndEndsExactlyTheSurplus) {
    WorkerPool pool(4);
    Gate gate;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 4; ++i) {
        pool.schedule([&] {
            ++started;
            gate.pass();
            ++finished;
        });
    }
    while (started.load() < 4) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(pool.resize(1));
    EXPECT_EQ(pool.size(), 4u);  // all busy: nobody has looked for a task yet
    gate.open();
    EXPECT_TRUE(reachesSize(pool, 1));
    pool.wait();
    EXPECT_EQ(finished.load(), 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(pool.size(), 1u);  // not fewer: the queue below needs a worker

    std::atomic<int> later{0};
    for (int i = 0; i < 10; ++i) {
        pool.schedule([&later] { ++later; });
    }
    pool.wait();
    EXPECT_EQ(later.load(), 10);
    ASSERT_TRUE(pool.resize(3));
    EXPECT_EQ(pool.size(), 3u);
}

TEST(WorkerPoolTest, DeletingThePoolRunsEveryQueuedTask) {
    std::atomic<int> ran{0};
    WorkerPool::Latch done(100);
    {
        WorkerPool pool(1);
        for (int i = 0; i < 100; ++i) {
            pool.schedule(
                [&ran] {
                    std::this_thread::yield();
                    ++ran;
                },
                done);
        }
    }
    EXPECT_EQ(ran.load(), 100);
    // Every task counted down: the wait on another pool returns at once.
    WorkerPool other(0);
    other.wait(done);
}

TEST(WorkerPoolTest, PoolWithoutWorkersRunsItsQueueWhenDeletedAndRefusesResizeThen) {
    std::atomic<int> ran{0};
    bool resized = true;
    {
        auto pool = std::make_unique<WorkerPool>(0);
        WorkerPool* raw = pool.get();
        pool->schedule([&] {
            resized = raw->resize(2);
            ++ran;
        });
        pool->schedule([&ran] { ++ran; });
        pool.reset();
    }
    EXPECT_EQ(ran.load(), 2);
    EXPECT_FALSE(resized);
}

TEST(WorkerPoolTest, ThrowingTaskIsReportedAndItsWorkerReplaced) {
    auto* capture = new kestrune_test::CaptureOutput();
    BasicLogger::instance()->addOutput(capture);
    WorkerPool pool(2);
    for (int i = 0; i < 6; ++i) {
        pool.schedule([] { throw std::runtime_error("stripe exploded"); });
    }
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) {
        pool.schedule([&ran] { ++ran; });
    }
    pool.wait();
    EXPECT_EQ(ran.load(), 20);
    EXPECT_TRUE(reachesSize(pool, 2));

    int reports = 0;
    for (const std::string& line : capture->take()) {
        reports += line.find("stripe exploded") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(reports, 6);
}

}  // namespace
