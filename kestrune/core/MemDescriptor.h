#pragma once

#include <cstdint>
#include <memory>

#include "core/MemAllocator.h"

namespace Oxel {
namespace Memory {

// Owns one block together with a private clone of the allocator that made it.
// A descriptor without an allocator wraps memory it does not own.
class MemDescriptor {
public:
    // Throws ErrorValue when the prototype gives no clone or the block cannot be had.
    MemDescriptor(uint64_t size, const MemAllocator& prototype);
    MemDescriptor(const MemDescriptor&) = delete;
    MemDescriptor& operator=(const MemDescriptor&) = delete;
    virtual ~MemDescriptor();

    void* data() const { return data_; }
    uint64_t size() const { return size_; }
    const MemAllocator* allocator() const { return allocator_.get(); }

protected:
    // Foreign memory: never freed by the descriptor.
    MemDescriptor(void* foreign, uint64_t size);

private:
    void* data_ = nullptr;
    uint64_t size_ = 0;
    std::unique_ptr<MemAllocator> allocator_;
};

}  // namespace Memory
}  // namespace Oxel
