/*
 * Checks the two MemAllocator kinds, the standard one and the managed one that draws on the
 * process-wide MemoryManager pool. It covers their names, that each clone is a new object with the
 * same name, that release clears the caller's pointer, and that heap exhaustion becomes an error
 * message without any log line.
 */
#include "core/MemAllocator.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/MemoryManager.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TestAllocators.h"

namespace {

using Oxel::Memory::ManagedMemAllocator;
using Oxel::Memory::MemAllocator;
using Oxel::Memory::StandardMemAllocator;

TEST(MemAllocatorTest, NamesAndClones) {
    const StandardMemAllocator standard;
    const ManagedMemAllocator managed;
    const struct {
        const MemAllocator& allocator;
        const char* name;
    } cases[] = {
        {standard, "OxelMem::StandardMemAllocator"},
        {managed, "SarthIP::ManagedMemAllocator"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.allocator.name(), c.name);
        const std::unique_ptr<MemAllocator> clone(c.allocator.clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone.get(), &c.allocator);
        EXPECT_EQ(clone->name(), c.name);
    }
}

TEST(MemAllocatorTest, AllocateAndReleaseClearThePointer) {
    StandardMemAllocator standard;
    ManagedMemAllocator managed;
    for (MemAllocator* allocator :
         {static_cast<MemAllocator*>(&standard), static_cast<MemAllocator*>(&managed)}) {
        void* block = nullptr;
        ASSERT_FALSE(allocator->allocate(block, 4099).isError()) << allocator->name();
        ASSERT_NE(block, nullptr);
        static_cast<char*>(block)[4098] = 1;
        EXPECT_FALSE(allocator->release(block, 4099).isError());
        EXPECT_EQ(block, nullptr);
    }
    void* none = nullptr;
    EXPECT_FALSE(standard.release(none, 10).isError());
    // The managed block went back to the shared pool as a free block; freeing the free blocks
    // keeps it from lingering into later tests that count the pool's blocks.
    Oxel::Memory::MemoryManager::instance().freePool(false);
}

TEST(MemAllocatorTest, HeapExhaustion) {
    // Discards lines logged by earlier tests, so the final check sees only what these two
    // allocations log.
    kestrune_test::sharedCapture().take();
    kestrune_test::HeapFailure failure;

    StandardMemAllocator standard;
    void* block = nullptr;
    ErrorValue result = standard.allocate(block, 123456);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(result.getMsg(), "Failed to allocate memory of 123456 bytes");

    ManagedMemAllocator managed;
    result = managed.allocate(block, 123457);
    EXPECT_EQ(block, nullptr);
    // The managed allocator gives the same message that the pool gives for a failed requestMemory,
    // as the MemoryManager heap test shows.
    EXPECT_EQ(result.getMsg(),
              "Could not request memory.\n  - allocMemory: out of memory for 123457 bytes");
    // The caller that handles the failure logs it; the allocators do not.
    EXPECT_TRUE(kestrune_test::sharedCapture().take().empty());
}

}  // namespace
