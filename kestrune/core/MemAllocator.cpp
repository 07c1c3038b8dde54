/*
 * Implements the heap hook and the two allocators built on it. heapAllocate sends every request
 * through a replaceable function pointer held in an atomic, while heapRelease always calls
 * std::free, so a replacement must return blocks that free accepts. StandardMemAllocator uses this
 * pair directly, and ManagedMemAllocator forwards to the MemoryManager singleton.
 */
#include "core/MemAllocator.h"

#include <atomic>
#include <cstdlib>

#include "core/MemoryManager.h"

namespace Oxel {
namespace Memory {

namespace {
void* standardHeapAllocate(size_t bytes) {
    return std::malloc(bytes);
}

std::atomic<HeapAllocateFunction> heapFunction{&standardHeapAllocate};
}  // namespace

HeapAllocateFunction setHeapAllocateFunction(HeapAllocateFunction function) {
    // Returns the previous function, so a caller can restore it later.
    return heapFunction.exchange(function != nullptr ? function : &standardHeapAllocate);
}

void* heapAllocate(uint64_t bytes) {
    // Only possible where size_t is narrower than 64 bits; such a request fails without reaching
    // the function.
    if (bytes > SIZE_MAX) {
        return nullptr;
    }
    return heapFunction.load()(static_cast<size_t>(bytes));
}

void heapRelease(void* block) {
    std::free(block);
}

ErrorValue StandardMemAllocator::allocate(void*& block, uint64_t size) {
    block = heapAllocate(size);
    if (block == nullptr) {
        return ErrorValue("Failed to allocate memory of %zu bytes", static_cast<size_t>(size));
    }
    return ErrorValue();
}

ErrorValue StandardMemAllocator::release(void*& block, uint64_t) {
    // A null block is accepted and still reported as success.
    if (block != nullptr) {
        heapRelease(block);
        block = nullptr;
    }
    return ErrorValue();
}

MemAllocator* StandardMemAllocator::clone() const {
    return new StandardMemAllocator();
}

std::string StandardMemAllocator::name() const {
    return "OxelMem::StandardMemAllocator";
}

ErrorValue ManagedMemAllocator::allocate(void*& block, uint64_t size) {
    // Both managed calls pass kNoNumaNode, so release must go to the same node the block came
    // from.
    return MemoryManager::instance().requestMemory(block, size, MemoryManager::kNoNumaNode);
}

ErrorValue ManagedMemAllocator::release(void*& block, uint64_t size) {
    return MemoryManager::instance().releaseMemory(block, size, MemoryManager::kNoNumaNode);
}

MemAllocator* ManagedMemAllocator::clone() const {
    return new ManagedMemAllocator();
}

std::string ManagedMemAllocator::name() const {
    return "SarthIP::ManagedMemAllocator";
}

}  // namespace Memory
}  // namespace Oxel
