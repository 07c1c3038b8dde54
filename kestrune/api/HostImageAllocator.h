#pragma once

#include <memory>
#include <mutex>

#include "api/ExternalMemAllocator.h"

namespace ZariRarPrivate {

// The handler's allocator adapter, shared with every allocator the render
// runtime cloned from it, so that host functions installed after the runtime
// took its copy still reach the graph's images.
class HostAllocatorSlot {
public:
    ZariRar::ErrorValue install(const ZariRar::ZariRarMemoryAllocator& host);
    // The adapter as it stands now.
    ZariRarExternalMemAllocator current() const;

private:
    mutable std::mutex mutex_;
    ZariRarExternalMemAllocator adapter_;
};

// An allocator over a slot. Its first allocation fixes the adapter it uses
// for good, so each block is released by the functions that made it even
// when the host installs others meanwhile; clones start unfixed. Every image
// block gets a clone of its own, so each block follows the slot as it was
// when the block was made. Without host functions the blocks come from the
// process-wide memory pool: the images an early release frees are made again
// in the next frame, which then costs no heap request.
class HostImageAllocator : public Oxel::Memory::MemAllocator {
public:
    explicit HostImageAllocator(std::shared_ptr<HostAllocatorSlot> slot);

    ::ErrorValue allocate(void*& block, uint64_t size) override;
    ::ErrorValue release(void*& block, uint64_t size) override;
    Oxel::Memory::MemAllocator* clone() const override;
    std::string name() const override;

    // Every image plane gets a clone: their room is reused.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

private:
    ZariRarExternalMemAllocator& fixed();

    std::shared_ptr<HostAllocatorSlot> slot_;
    // Held in place: a block's allocator is made for every image plane.
    ZariRarExternalMemAllocator fixed_;
    bool isFixed_ = false;
};

}  // namespace ZariRarPrivate
