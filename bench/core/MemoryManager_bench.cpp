// A pooled request and release of a frame-sized block: once the pool holds a
// block of the size, neither call goes to the heap.
#include <benchmark/benchmark.h>

#include "core/MemAllocator.h"
#include "core/MemoryManager.h"

namespace {

using Oxel::Memory::MemoryManager;

// The block a 2880x1620 16-bit plane takes with the default alignment.
constexpr uint64_t kFrameBlock = uint64_t(1620 + 9) * 5760 + 63;

void BM_requestRelease(benchmark::State& state) {
    MemoryManager& manager = MemoryManager::instance();
    void* block = nullptr;
    manager.requestMemory(block, kFrameBlock, MemoryManager::kNoNumaNode);
    manager.releaseMemory(block, kFrameBlock, MemoryManager::kNoNumaNode);
    for (auto _ : state) {
        manager.requestMemory(block, kFrameBlock, MemoryManager::kNoNumaNode);
        benchmark::DoNotOptimize(block);
        manager.releaseMemory(block, kFrameBlock, MemoryManager::kNoNumaNode);
    }
    manager.freePool(false);
}
BENCHMARK(BM_requestRelease);

void BM_managedAllocator(benchmark::State& state) {
    Oxel::Memory::ManagedMemAllocator allocator;
    void* block = nullptr;
    allocator.allocate(block, kFrameBlock);
    allocator.release(block, kFrameBlock);
    for (auto _ : state) {
        allocator.allocate(block, kFrameBlock);
        benchmark::DoNotOptimize(block);
        allocator.release(block, kFrameBlock);
    }
    MemoryManager::instance().freePool(false);
}
BENCHMARK(BM_managedAllocator);

}  // namespace
