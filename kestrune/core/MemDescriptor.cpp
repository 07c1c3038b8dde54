#include "core/MemDescriptor.h"

namespace Oxel {
namespace Memory {

MemDescriptor::MemDescriptor(uint64_t size, const MemAllocator& prototype)
    : allocator_(prototype.clone()) {
    if (!allocator_) {
        throw ErrorValue("failed to create allocator");
    }
    void* block = nullptr;
    const ErrorValue result = allocator_->allocate(block, size);
    if (result.isError() || block == nullptr) {
        if (block != nullptr) {
            allocator_->release(block, size);
        }
        throw ErrorValue("failed to allocate memory: %s", result.getMsg().c_str());
    }
    data_ = block;
    size_ = size;
}

MemDescriptor::MemDescriptor(void* foreign, uint64_t size) : data_(foreign), size_(size) {}

MemDescriptor::~MemDescriptor() {
    if (allocator_ && data_ != nullptr) {
        allocator_->release(data_, size_);
    }
}

}  // namespace Memory
}  // namespace Oxel
