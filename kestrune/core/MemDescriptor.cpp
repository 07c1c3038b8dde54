#include "core/MemDescriptor.h"

#include "core/BasicLoggerInternal.h"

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
        // The allocator's code stays: a host tells its failures apart by it.
        ErrorValue failure(result.getErrorCode(), "failed to allocate memory: %s",
                           result.getMsg().c_str());
        if (block != nullptr) {
            // A block handed out with a failure is given back; a refusal of that
            // is part of the same failure.
            const ErrorValue released = allocator_->release(block, size);
            if (released.isError()) {
                failure.addMessage("%s", released.getMsg().c_str());
            }
        }
        throw failure;
    }
    data_ = block;
    size_ = size;
}

MemDescriptor::MemDescriptor(void* foreign, uint64_t size) : data_(foreign), size_(size) {}

MemDescriptor::~MemDescriptor() {
    if (allocator_ && data_ != nullptr) {
        // Nothing above a destructor can handle the refusal, so it is logged here.
        const ErrorValue released = allocator_->release(data_, size_);
        if (released.isError()) {
            logWarning("~MemDescriptor: %s", released.getMsg().c_str());
        }
    }
}

}  // namespace Memory
}  // namespace Oxel
