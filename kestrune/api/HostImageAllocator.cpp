/*
 * Implements a mutex-guarded slot holding the host's allocator adapter, and an image allocator
 * that takes a snapshot of that slot on first use. allocate and release go to the host functions
 * when the snapshot uses them, else to the process-wide MemoryManager with no NUMA node.
 * Exact-size instances come from a recycler of fixed-size blocks.
 */
#include "api/HostImageAllocator.h"

#include <utility>

#include "core/MemoryManager.h"
#include "core/RecycledBlocks.h"

namespace ZariRarPrivate {

ZariRar::ErrorValue HostAllocatorSlot::install(const ZariRar::ZariRarMemoryAllocator& host) {
    std::lock_guard<std::mutex> hold(mutex_);
    return adapter_.setHostAllocator(host);
}

ZariRarExternalMemAllocator HostAllocatorSlot::current() const {
    std::lock_guard<std::mutex> hold(mutex_);
    // A copy is taken under the lock, so a later install does not change what a caller already
    // holds.
    return adapter_;
}

HostImageAllocator::HostImageAllocator(std::shared_ptr<HostAllocatorSlot> slot)
    : slot_(std::move(slot)) {}

ZariRarExternalMemAllocator& HostImageAllocator::fixed() {
    // The snapshot is taken at the first allocate or release, not at construction, so a clone made
    // before install still picks up the host's functions.
    if (!isFixed_) {
        fixed_ = slot_->current();
        isFixed_ = true;
    }
    return fixed_;
}

::ErrorValue HostImageAllocator::allocate(void*& block, uint64_t size) {
    ZariRarExternalMemAllocator& adapter = fixed();
    if (adapter.usesHost()) {
        return adapter.allocate(block, size);
    }
    return Oxel::Memory::MemoryManager::instance().requestMemory(
        block, size, Oxel::Memory::MemoryManager::kNoNumaNode);
}

::ErrorValue HostImageAllocator::release(void*& block, uint64_t size) {
    ZariRarExternalMemAllocator& adapter = fixed();
    if (adapter.usesHost()) {
        return adapter.release(block, size);
    }
    // Without host functions, a null block is released as a no-op without reaching the pool.
    if (block == nullptr) {
        return ::ErrorValue();
    }
    return Oxel::Memory::MemoryManager::instance().releaseMemory(
        block, size, Oxel::Memory::MemoryManager::kNoNumaNode);
}

Oxel::Memory::MemAllocator* HostImageAllocator::clone() const {
    // The clone shares the slot but not the snapshot, so it fixes its own at first use.
    return new HostImageAllocator(slot_);
}

void* HostImageAllocator::operator new(size_t size) {
    // Objects of any other size, such as a derived class, use the global heap; only an exact-size
    // object uses the recycled blocks.
    if (size != sizeof(HostImageAllocator)) {
        return ::operator new(size);
    }
    return Oxel::Memory::RecycledBlocks<sizeof(HostImageAllocator)>::take();
}

void HostImageAllocator::operator delete(void* block, size_t size) noexcept {
    if (size != sizeof(HostImageAllocator)) {
        ::operator delete(block);
        return;
    }
    Oxel::Memory::RecycledBlocks<sizeof(HostImageAllocator)>::give(block);
}

std::string HostImageAllocator::name() const {
    return "ZariRarSdk::ExternalMemAllocator";
}

}  // namespace ZariRarPrivate
