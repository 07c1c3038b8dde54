#include "api/ExternalMemAllocator.h"

namespace ZariRarPrivate {

::ErrorValue ZariRarExternalMemAllocator::allocate(void*& block, uint64_t size) {
    if (allocate_ == nullptr) {
        block = Oxel::Memory::heapAllocate(size);
        if (block == nullptr) {
            return ::ErrorValue("Failed to allocate memory of %zu bytes",
                                static_cast<size_t>(size));
        }
        return ::ErrorValue();
    }
    if (size > SIZE_MAX) {
        block = nullptr;
        return ::ErrorValue("Failed to allocate memory of %zu bytes", SIZE_MAX);
    }
    block = nullptr;
    const ZariRar::ErrorValue result = allocate_(&block, static_cast<size_t>(size), userData_);
    if (result.isError()) {
        // The host's text is data, never a format.
        return ::ErrorValue(result.getErrorCode(), "%s", result.getMsg());
    }
    if (block == nullptr) {
        return ::ErrorValue("Failed to allocate memory of %zu bytes", static_cast<size_t>(size));
    }
    return ::ErrorValue();
}

::ErrorValue ZariRarExternalMemAllocator::release(void*& block, uint64_t size) {
    if (block == nullptr) {
        return ::ErrorValue();
    }
    if (deallocate_ == nullptr) {
        Oxel::Memory::heapRelease(block);
        block = nullptr;
        return ::ErrorValue();
    }
    const ZariRar::ErrorValue result = deallocate_(&block, static_cast<size_t>(size), userData_);
    if (result.isError()) {
        return ::ErrorValue(result.getErrorCode(), "%s", result.getMsg());
    }
    // Whatever the host did with the pointer, the block is gone for us.
    block = nullptr;
    return ::ErrorValue();
}

Oxel::Memory::MemAllocator* ZariRarExternalMemAllocator::clone() const {
    return new ZariRarExternalMemAllocator(*this);
}

std::string ZariRarExternalMemAllocator::name() const {
    return "ZariRarSdk::ExternalMemAllocator";
}

ZariRar::ErrorValue ZariRarExternalMemAllocator::setHostAllocator(
    const ZariRar::ZariRarMemoryAllocator& host) {
    if ((host.allocate == nullptr) != (host.deallocate == nullptr)) {
        return ZariRar::ErrorValue(
            "refusing to use incompete allocator (only one of the allocate/deallocate functions "
            "is non-null)");
    }
    allocate_ = host.allocate;
    deallocate_ = host.deallocate;
    userData_ = host.userData;
    return ZariRar::ErrorValue();
}

}  // namespace ZariRarPrivate
