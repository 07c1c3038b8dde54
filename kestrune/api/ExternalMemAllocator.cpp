#include "api/ExternalMemAllocator.h"

#include <exception>

#include "api/ErrorConversion.h"

namespace ZariRarPrivate {

namespace {

// Calls one of the host's functions. Whatever it answers or throws comes back
// as the library's error value with the host's own code and text, so that it
// travels through the graph as any failure does; nothing the host throws
// passes into the library.
using HostFunction = decltype(ZariRar::ZariRarMemoryAllocator::allocate);

::ErrorValue callHost(HostFunction function, void** block, size_t size, void* userData,
                      const char* functionName) {
    try {
        return toInternal(function(block, size, userData));
    } catch (const ZariRar::ErrorValue& failure) {
        return toInternal(failure);
    } catch (const std::exception& failure) {
        return ::ErrorValue("%s", failure.what());
    } catch (...) {
        return ::ErrorValue("the host's %s function threw an unknown exception", functionName);
    }
}

}  // namespace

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
    const ::ErrorValue result =
        callHost(allocate_, &block, static_cast<size_t>(size), userData_, "allocate");
    if (result.isError()) {
        return result;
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
    const ::ErrorValue result =
        callHost(deallocate_, &block, static_cast<size_t>(size), userData_, "deallocate");
    if (result.isError()) {
        return result;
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
