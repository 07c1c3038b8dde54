#pragma once

#include "api/ZariRarMemoryAllocator.h"
#include "core/MemAllocator.h"

namespace ZariRarPrivate {

// The library's allocator interface over the host's functions; without them the
// C heap serves. Holds no lock: the host's functions must bear concurrent calls.
class ZariRarExternalMemAllocator : public Oxel::Memory::MemAllocator {
public:
    ZariRarExternalMemAllocator() = default;

    ::ErrorValue allocate(void*& block, uint64_t size) override;
    ::ErrorValue release(void*& block, uint64_t size) override;
    Oxel::Memory::MemAllocator* clone() const override;
    std::string name() const override;

    // Both functions or neither (the heap again); a record with only one is
    // refused and nothing changes.
    virtual ZariRar::ErrorValue setHostAllocator(const ZariRar::ZariRarMemoryAllocator& host);

    bool usesHost() const { return allocate_ != nullptr; }

private:
    decltype(ZariRar::ZariRarMemoryAllocator::allocate) allocate_ = nullptr;
    decltype(ZariRar::ZariRarMemoryAllocator::deallocate) deallocate_ = nullptr;
    void* userData_ = nullptr;
};

}  // namespace ZariRarPrivate
