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
// when the block was made.
class HostImageAllocator : public Oxel::Memory::MemAllocator {
public:
    explicit HostImageAllocator(std::shared_ptr<HostAllocatorSlot> slot);

    ::ErrorValue allocate(void*& block, uint64_t size) override;
    ::ErrorValue release(void*& block, uint64_t size) override;
    Oxel::Memory::MemAllocator* clone() const override;
    std::string name() const override;

private:
    ZariRarExternalMemAllocator& fixed();

    std::shared_ptr<HostAllocatorSlot> slot_;
    std::unique_ptr<ZariRarExternalMemAllocator> fixed_;
};

}  // namespace ZariRarPrivate
