// A pooled request and release of a frame-sized block: once the pool holds a
// block of the size, neither call goes to the heap.
#include <benchmark/benchmark.h>

#include "core/MemAllocator.h"
#include "core/MemoryManager.h"

namespace {

using Oxel::Memory::MemoryManager;

// The block a 2880x1620 16-bit plane takes with the default alignment.
constexpr uint64_t kFrameBlock = uint64_t(1620 + 9) * 5760 + 63;

// False, with the run marked failed, when either call failed.
bool succeeded(benchmark::State& state, const ErrorValue& request, const ErrorValue& release) {
    for (const ErrorValue* result : {&request, &release}) {
        if (result->isError()) {
            state.SkipWithError(result->getMsg().c_str());
            return false;
        }
    }
    return true;
}

void BM_requestRelease(benchmark::State& state) {
    MemoryManager& manager = MemoryManager::instance();
    constexpr int32_t node = MemoryManager::kNoNumaNode;
    void* block = nullptr;
    ErrorValue request = manager.requestMemory(block, kFrameBlock, node);
    if (succeeded(state, request, manager.releaseMemory(block, kFrameBlock, node))) {
        for (auto _ : state) {
            request = manager.requestMemory(block, kFrameBlock, node);
            benchmark::DoNotOptimize(block);
            if (!succeeded(state, request, manager.releaseMemory(block, kFrameBlock, node))) {
                break;
            }
        }
    }
    manager.freePool(false);
}
BENCHMARK(BM_requestRelease);

void BM_managedAllocator(benchmark::State& state) {
    Oxel::Memory::ManagedMemAllocator allocator;
    void* block = nullptr;
    ErrorValue request = allocator.allocate(block, kFrameBlock);
    if (succeeded(state, request, allocator.release(block, kFrameBlock))) {
        for (auto _ : state) {
            request = allocator.allocate(block, kFrameBlock);
            benchmark::DoNotOptimize(block);
            if (!succeeded(state, request, allocator.release(block, kFrameBlock))) {
                break;
            }
        }
    }
    MemoryManager::instance().freePool(false);
}
BENCHMARK(BM_managedAllocator);

}  // namespace
