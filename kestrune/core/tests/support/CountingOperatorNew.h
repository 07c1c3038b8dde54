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

inline void* counted(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

}  // namespace counting_new

// The sanitizer's own operator new must stay: blocks it hands out would reach
// the free of a replacement.
#if KESTRUNE_COUNTS_ALLOCATIONS
void* operator new(std::size_t size) {
    return counting_new::counted(size);
}
void* operator new[](std::size_t size) {
    return counting_new::counted(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
#endif
