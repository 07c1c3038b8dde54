/*
 * Checks MemoryManager, the pool that hands out blocks by size and NUMA node. It reuses a free
 * block only of the exact size asked for, refuses releases of pointers it did not hand out, frees
 * free or all blocks on freePool, lists blocks in its report, and logs blocks still in use when
 * destroyed. Most tests use a local manager; the last one uses the process-wide instance through
 * pooled images to check that only the last SharedThreadPoolRegistry::removeUser frees the pool.
 */
#include "core/MemoryManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "core/MemAllocator.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TestAllocators.h"
#include "framework/SharedThreadPoolRegistry.h"

namespace {

using kestrune_test::body;
using kestrune_test::sharedCapture;
using Oxel::Memory::MemoryManager;

// Requests here go to no NUMA node, and the pool's messages print this node as -1.
constexpr int32_t kNode = MemoryManager::kNoNumaNode;

// The request helper expects success and a non-null block; the release helper below expects
// success and the pointer set to null.
void* request(MemoryManager& manager, uint64_t size) {
    void* block = nullptr;
    EXPECT_FALSE(manager.requestMemory(block, size, kNode).isError());
    EXPECT_NE(block, nullptr);
    return block;
}

void release(MemoryManager& manager, void* block, uint64_t size) {
    EXPECT_FALSE(manager.releaseMemory(block, size, kNode).isError());
    EXPECT_EQ(block, nullptr);
}

// totalBytes counts free blocks as well as used ones, so it grows only when no free block of the
// exact size exists: 1000, then 2000, then 3001 once a 1001-byte request passes over the free
// 1000-byte block.
TEST(MemoryManagerTest, ReusesReleasedBlocksOfExactlyTheSameSize) {
    MemoryManager manager;
    void* first = request(manager, 1000);
    release(manager, first, 1000);
    EXPECT_EQ(request(manager, 1000), first);
    EXPECT_EQ(manager.totalBytes(), 1000u);

    void* second = request(manager, 1000);
    EXPECT_NE(second, first);
    EXPECT_EQ(manager.totalBytes(), 2000u);

    release(manager, second, 1000);
    void* larger = request(manager, 1001);
    EXPECT_NE(larger, second);
    EXPECT_EQ(manager.countBlocks(), 3u);
    EXPECT_EQ(manager.totalBytes(), 3001u);
    release(manager, first, 1000);
    release(manager, larger, 1001);
}

TEST(MemoryManagerTest, ReleaseOfABlockThePoolDidNotHandOutIsRefused) {
    MemoryManager manager;
    void* held = request(manager, 1000);
    int stranger = 0;
    // The expected messages format the pointer the same way, with %p.
    const std::string address = formatString("%p", static_cast<void*>(&stranger));
    const struct {
        uint64_t size;
        std::string expected;
    } cases[] = {
        {1000, "releaseMemory: memory block " + address + " of size 1000 not found"},
        {77,
         "releaseMemory: cannot release unmanaged memory " + address + " of size 77 on node -1"},
    };
    // A size the pool already holds (1000) gives "not found", and a size it has never seen (77)
    // gives "unmanaged memory". Either way the pointer is left as it was and nothing is logged.
    for (const auto& c : cases) {
        sharedCapture().take();
        void* block = &stranger;
        const ErrorValue result = manager.releaseMemory(block, c.size, kNode);
        EXPECT_TRUE(result.isError());
        EXPECT_EQ(result.getMsg(), c.expected);
        EXPECT_EQ(block, &stranger);
        // Logged by the caller that handles it, not by the pool as well.
        EXPECT_TRUE(sharedCapture().take().empty());
    }
    // A refused release on a node the pool has never seen enters nothing.
    void* block = &stranger;
    EXPECT_TRUE(manager.releaseMemory(block, 1000, 5).isError());
    EXPECT_EQ(manager.report().find("NUMA node 5"), std::string::npos);
    EXPECT_EQ(manager.countBlocks(), 1u);
    release(manager, held, 1000);
}

TEST(MemoryManagerTest, FreePoolFreesFreeBlocksOrAll) {
    MemoryManager manager;
    void* used = request(manager, 1000);
    release(manager, request(manager, 1000), 1000);
    ASSERT_EQ(manager.countBlocks(), 2u);

    // Only the free block goes; the used one stays valid and writable, as the write below checks.
    manager.freePool(false);
    EXPECT_EQ(manager.countBlocks(), 1u);
    EXPECT_EQ(manager.totalBytes(), 1000u);
    static_cast<char*>(used)[999] = 1;

    release(manager, request(manager, 1000), 1000);
    // With true, even the block still in use is freed, so the pointer in used is only compared
    // from here on, never dereferenced.
    manager.freePool(true);
    EXPECT_EQ(manager.countBlocks(), 0u);
    EXPECT_EQ(manager.totalBytes(), 0u);
    // The size's table stays; the block it held is gone.
    void* gone = used;
    EXPECT_TRUE(manager.releaseMemory(gone, 1000, kNode).isError());
}

TEST(MemoryManagerTest, ReportListsEveryBlock) {
    MemoryManager manager;
    // 6291472 bytes is two 3145728-byte blocks plus 16, and sizes are also shown in whole MB, so
    // 16 bytes shows as 0 MB.
    constexpr uint64_t kLarge = 3 * 1048576;
    void* released = request(manager, kLarge);
    void* used = request(manager, kLarge);
    void* small = request(manager, 16);
    release(manager, released, kLarge);
    // Blocks of one size are listed in address order.
    void* const lower = std::less<void*>()(released, used) ? released : used;
    void* const higher = lower == used ? released : used;

    std::ostringstream expected;
    expected << "\n====================  managed memory =====================\n"
             << "Total number of allocated blocks: 3\n"
             << "Total allocated bytes: 6291472 (6 MB)\n\n"
             << "Not NUMA allocated memory:\n"
             << "memory blocks of size 16 bytes (0 MB)\n"
             << "0\tPointer " << small << ", used 1\n"
             << "memory blocks of size 3145728 bytes (3 MB)\n"
             << "0\tPointer " << lower << ", used " << (lower == used) << "\n"
             << "1\tPointer " << higher << ", used " << (higher == used) << "\n"
             << "================== end of managed memory ==================\n";
    EXPECT_EQ(manager.report(), expected.str());
    release(manager, used, kLarge);
    release(manager, small, 16);
}

TEST(MemoryManagerTest, HeapExhaustionFailsTheRequest) {
    MemoryManager manager;
    sharedCapture().take();
    // With failure in scope the allocation fails, and the manager must keep no block or byte count
    // for the failed request.
    kestrune_test::HeapFailure failure;
    void* block = nullptr;
    const ErrorValue result = manager.requestMemory(block, 500, kNode);
    EXPECT_TRUE(result.isError());
    EXPECT_EQ(result.getMsg(),
              "Could not request memory.\n  - allocMemory: out of memory for 500 bytes");
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(manager.totalBytes(), 0u);
    EXPECT_EQ(manager.countBlocks(), 0u);
    EXPECT_TRUE(sharedCapture().take().empty());
}

TEST(MemoryManagerTest, DestructionFreesBlocksStillInUse) {
    sharedCapture().take();
    {
        // Leaving this scope destroys the manager with one 1000-byte block in use and one free
        // 2000-byte block; only the used block is logged, in two lines.
        MemoryManager manager;
        request(manager, 1000);
        release(manager, request(manager, 2000), 2000);
    }
    std::vector<std::string> bodies;
    for (const std::string& line : sharedCapture().take()) {
        bodies.push_back(body(line));
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{
                          "MemoryManager::~MemoryManager: 1000 bytes still in use",
                          "MemoryManager::~MemoryManager: found unreleased memory block",
                      }));
}

// Two image handlers of one process: the memory of the one still alive
// survives the other's removal; the last removal frees the whole pool.
TEST(MemoryManagerTest, OnlyTheLastUserFreesThePool) {
    using Image = Brovik::img<unsigned short>;
    // The instance is shared with every other test that uses the managed allocator, so the counts
    // here rely on those tests leaving no blocks behind.
    const MemoryManager& manager = MemoryManager::instance();
    const Oxel::Memory::ManagedMemAllocator pooled;
    const Brovik::ImgAlignment alignment;
    SharedThreadPoolRegistry::addUser();
    SharedThreadPoolRegistry::addUser();
    auto first = std::make_unique<Image>(3, 40, 60, alignment, pooled);
    auto second = std::make_unique<Image>(3, 40, 60, alignment, pooled);
    for (int c = 0; c < 3; ++c) {
        first->color(c).fill(111);
        second->color(c).fill(222);
    }
    const uint64_t blocks = manager.countBlocks();
    ASSERT_GE(blocks, 6u);

    first.reset();
    SharedThreadPoolRegistry::removeUser();
    // Nothing is freed while a user is left: its planes still hold their samples.
    EXPECT_EQ(manager.countBlocks(), blocks);
    for (int c = 0; c < 3; ++c) {
        const auto& plane = second->color(c);
        for (int r = 0; r < plane.rows(); ++r) {
            for (int x = 0; x < plane.cols(); ++x) {
                ASSERT_EQ(plane(r, x), 222);
            }
        }
    }
    // A new image of the same size gets the freed blocks, never the live user's.
    {
        // The first image's planes are back in the pool as free blocks of the same size, so the
        // new image takes those and the block count does not grow.
        const Image third(3, 40, 60, alignment, pooled);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NE(third.color(c).memory()->data(), second->color(c).memory()->data());
        }
        EXPECT_EQ(manager.countBlocks(), blocks);
    }

    second.reset();
    SharedThreadPoolRegistry::removeUser();
    // The last removeUser frees the whole pool, bringing both counts to zero.
    EXPECT_EQ(manager.countBlocks(), 0u);
    EXPECT_EQ(manager.totalBytes(), 0u);
}

}  // namespace
