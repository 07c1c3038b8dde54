#include "api/HostImageAllocator.h"

#include <utility>

namespace ZariRarPrivate {

ZariRar::ErrorValue HostAllocatorSlot::install(const ZariRar::ZariRarMemoryAllocator& host) {
    std::lock_guard<std::mutex> hold(mutex_);
    return adapter_.setHostAllocator(host);
}

ZariRarExternalMemAllocator HostAllocatorSlot::current() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return adapter_;
}

HostImageAllocator::HostImageAllocator(std::shared_ptr<HostAllocatorSlot> slot)
    : slot_(std::move(slot)) {}

ZariRarExternalMemAllocator& HostImageAllocator::fixed() {
    if (!fixed_) {
        fixed_ = std::make_unique<ZariRarExternalMemAllocator>(slot_->current());
    }
    return *fixed_;
}

::ErrorValue HostImageAllocator::allocate(void*& block, uint64_t size) {
    return fixed().allocate(block, size);
}

::ErrorValue HostImageAllocator::release(void*& block, uint64_t size) {
    return fixed().release(block, size);
}

Oxel::Memory::MemAllocator* HostImageAllocator::clone() const {
    return new HostImageAllocator(slot_);
}

std::string HostImageAllocator::name() const {
    return "ZariRarSdk::ExternalMemAllocator";
}

}  // namespace ZariRarPrivate
