#include "framework/SharedThreadPoolRegistry.h"

#include "core/MemoryManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

SharedThreadPoolRegistry& registry() {
    return SharedThreadPoolRegistry::instance();
}

TEST(SharedThreadPoolRegistryTest, EmptyAndDefaultGroupsHaveNoPool) {
    for (const std::string name : {"", "default"}) {
        EXPECT_EQ(registry().acquire(name), nullptr) << name;
        registry().release(name);
    }
    registry().release("never-acquired");
    // "Default" is an ordinary group name.
    std::shared_ptr<WorkerPool> pool = registry().acquire("Default");
    ASSERT_NE(pool, nullptr);
    registry().release("Default");
}

TEST(SharedThreadPoolRegistryTest, GroupPoolLivesWhileItHasUsers) {
    std::shared_ptr<WorkerPool> first = registry().acquire("counted");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), 1u);
    ASSERT_TRUE(first->resize(3));
    EXPECT_EQ(registry().acquire("counted"), first);
    registry().release("counted");
    EXPECT_EQ(registry().acquire("counted"), first);
    registry().release("counted");
    registry().release("counted");
    first.reset();
    // The last release deleted the grown pool: the group starts again with one worker.
    std::shared_ptr<WorkerPool> fresh = registry().acquire("counted");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->size(), 1u);
    registry().release("counted");
}

TEST(SharedThreadPoolRegistryTest, LastRemovedUserTearsEveryGroupDown) {
    SharedThreadPoolRegistry::addUser();
    SharedThreadPoolRegistry::addUser();
    // A pooled block still in use: only the last user's teardown may free it.
    Oxel::Memory::MemoryManager& memory = Oxel::Memory::MemoryManager::instance();
    void* block = nullptr;
    ASSERT_FALSE(
        memory.requestMemory(block, 4096, Oxel::Memory::MemoryManager::kNoNumaNode).isError());
    std::shared_ptr<WorkerPool> pool = registry().acquire("handler");
    ASSERT_TRUE(pool->resize(4));
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) {
        pool->schedule([&ran] { ++ran; });
    }
    pool.reset();

    SharedThreadPoolRegistry::removeUser();
    EXPECT_GE(memory.countBlocks(), 1u);
    std::shared_ptr<WorkerPool> same = registry().acquire("handler");
    EXPECT_EQ(same->size(), 4u);
    registry().release("handler");
    same.reset();

    SharedThreadPoolRegistry::removeUser();
    EXPECT_EQ(ran.load(), 50);  // the teardown waited for the queued tasks
    EXPECT_EQ(memory.countBlocks(), 0u);
    std::shared_ptr<WorkerPool> rebuilt = registry().acquire("handler");
    EXPECT_EQ(rebuilt->size(), 1u);
    registry().release("handler");

    // A removal without a user changes nothing, so a later user still counts.
    SharedThreadPoolRegistry::removeUser();
    SharedThreadPoolRegistry::addUser();
    rebuilt = registry().acquire("handler");
    rebuilt->resize(2);
    SharedThreadPoolRegistry::removeUser();
    EXPECT_EQ(registry().acquire("handler")->size(), 1u);
    registry().release("handler");
}

// Handlers come and go in some threads while processors of their groups run in
// others: nobody may ever hold a freed registry or pool.
TEST(SharedThreadPoolRegistryTest, UsersAndGroupsChangeConcurrently) {
    std::atomic<bool> stop{false};
    std::atomic<int> tasks{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                SharedThreadPoolRegistry::addUser();
                SharedThreadPoolRegistry::removeUser();
            }
        });
    }
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string group = "group" + std::to_string(t % 2);
            for (int i = 0; i < 300; ++i) {
                std::shared_ptr<WorkerPool> pool = registry().acquire(group);
                pool->resize(3);
                pool->schedule([&tasks] { ++tasks; });
                pool->wait();
                registry().release(group);
            }
        });
    }
    for (size_t t = 3; t < threads.size(); ++t) {
        threads[t].join();
    }
    stop.store(true);
    for (size_t t = 0; t < 3; ++t) {
        threads[t].join();
    }
    EXPECT_EQ(tasks.load(), 1200);
    // Leaves no group behind for later tests.
    SharedThreadPoolRegistry::addUser();
    SharedThreadPoolRegistry::removeUser();
}

}  // namespace
