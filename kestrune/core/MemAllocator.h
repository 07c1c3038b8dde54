#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ErrorValue.h"

namespace Oxel {
namespace Memory {

// Where sample memory comes from. Implementations are stateless enough to be
// cloned freely: every block keeps a clone of the allocator that made it.
class MemAllocator {
public:
    virtual ~MemAllocator() = default;
    // Fills `block` with `size` bytes; on failure `block` stays null.
    virtual ErrorValue allocate(void*& block, uint64_t size) = 0;
    // Gives the block back and sets `block` to null.
    virtual ErrorValue release(void*& block, uint64_t size) = 0;
    // A new allocator of the same class, owned by the caller.
    virtual MemAllocator* clone() const = 0;
    virtual std::string name() const = 0;
};

// Takes blocks from the heap.
class StandardMemAllocator : public MemAllocator {
public:
    ErrorValue allocate(void*& block, uint64_t size) override;
    ErrorValue release(void*& block, uint64_t size) override;
    MemAllocator* clone() const override;
    std::string name() const override;
};

// Takes blocks from the process-wide pool of the MemoryManager, on the node
// that stands for memory bound to no NUMA node.
class ManagedMemAllocator : public MemAllocator {
public:
    ErrorValue allocate(void*& block, uint64_t size) override;
    ErrorValue release(void*& block, uint64_t size) override;
    MemAllocator* clone() const override;
    std::string name() const override;
};

// The heap function behind both allocators and the pool. Tests replace it to
// reach the out-of-memory paths; a null function restores the default.
using HeapAllocateFunction = void* (*)(size_t bytes);
HeapAllocateFunction setHeapAllocateFunction(HeapAllocateFunction function);
void* heapAllocate(uint64_t bytes);
void heapRelease(void* block);

}  // namespace Memory
}  // namespace Oxel
