#pragma once

// Replaces the global operator new of the program that includes it, to count
// its heap allocations: include it in one file of a program only.

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRUNE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUNE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef KESTRUNE_COUNTS_ALLOCATIONS
#define KESTRUNE_COUNTS_ALLOCATIONS 1
#endif

namespace counting_new {

// Heap allocations made so far; stays 0 where nothing is counted.
inline std::atomic<long> allocations{0};
// While set, the allocations of this thread are not counted.
inline thread_local bool paused = false;

// Counts one allocation where counting is on; null when there is no memory.
inline void* countedMalloc(std::size_t size) {
    if (KESTRUNE_COUNTS_ALLOCATIONS && !paused) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return std::malloc(size == 0 ? 1 : size);
}

inline void* counted(std::size_t size) {
    if (void* block = countedMalloc(size)) {
        return block;
    }
    throw std::bad_alloc();
}

// For Oxel::Memory::setHeapAllocateFunction: the memory pool's own heap
// requests are counted with the rest.
inline void* heapAllocate(std::size_t size) {
    return countedMalloc(size);
}

}  // namespace counting_new

// The sanitizer's own operator new must stay: blocks it hands out would reach
// the free of a replacement. Out of line, so that the compiler never sees a
// new-expression end in free.
#if KESTRUNE_COUNTS_ALLOCATIONS
__attribute__((noinline)) void* operator new(std::size_t size) {
    return counting_new::counted(size);
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
    return counting_new::counted(size);
}
__attribute__((noinline)) void operator delete(void* block) noexcept {
    std::free(block);
}
__attribute__((noinline)) void operator delete[](void* block) noexcept {
    std::free(block);
}
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
__attribute__((noinline)) void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
#endif
