#pragma once

#include <cstddef>
#include <mutex>
#include <new>

namespace Oxel {
namespace Memory {

// Heap blocks of one size that go onto a free list when released and are
// handed out again from it: small bookkeeping objects that are made and
// dropped in every frame (the descriptors of image planes and their
// allocators) then cost no heap request once warm. Listed blocks stay
// until the process ends.
template <size_t Size>
class RecycledBlocks {
    static_assert(Size >= sizeof(void*), "a listed block holds the next one's address");

public:
    static void* take() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (Listed* block = head_) {
                head_ = block->next;
                return block;
            }
        }
        return ::operator new(Size);
    }

    static void give(void* block) noexcept {
        if (block == nullptr) {
            return;
        }
        Listed* listed = ::new (block) Listed;
        std::lock_guard<std::mutex> hold(mutex_);
        listed->next = head_;
        head_ = listed;
    }

private:
    struct Listed {
        Listed* next = nullptr;
    };

    static inline std::mutex mutex_;
    static inline Listed* head_ = nullptr;
};

// A standard allocator over RecycledBlocks for single objects, e.g. for
// std::allocate_shared; arrays go to the heap.
template <class T>
class RecyclingAllocator {
public:
    using value_type = T;

    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned type");
        if (count == 1) {
            return static_cast<T*>(RecycledBlocks<sizeof(T)>::take());
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }

    void deallocate(T* block, size_t count) noexcept {
        if (count == 1) {
            RecycledBlocks<sizeof(T)>::give(block);
        } else {
            ::operator delete(block);
        }
    }

    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const RecyclingAllocator<U>&) const noexcept {
        return false;
    }
};

}  // namespace Memory
}  // namespace Oxel
