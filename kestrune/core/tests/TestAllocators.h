#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/MemAllocator.h"

namespace kestrune_test {

// Makes every heap request of the allocators and the pool fail while it lives.
class HeapFailure {
public:
    HeapFailure() : previous_(Oxel::Memory::setHeapAllocateFunction(&refuse)) {}
    ~HeapFailure() { Oxel::Memory::setHeapAllocateFunction(previous_); }
    HeapFailure(const HeapFailure&) = delete;
    HeapFailure& operator=(const HeapFailure&) = delete;

private:
    static void* refuse(size_t) { return nullptr; }
    Oxel::Memory::HeapAllocateFunction previous_;
};

// What a RecordingAllocator and all its clones have seen.
struct AllocationRecord {
    int allocations = 0;
    int releases = 0;
    int clones = 0;
    uint64_t lastRequest = 0;
    uint64_t lastRelease = 0;
    bool refuse = false;         // allocate answers an error
    int32_t refuseCode = 0;      // the code of that error
    bool noClone = false;        // clone answers null
    bool refuseRelease = false;  // release frees the block but answers an error
};

// Heap allocator that records its calls; clones share the record.
class RecordingAllocator : public Oxel::Memory::MemAllocator {
public:
    explicit RecordingAllocator(std::shared_ptr<AllocationRecord> record)
        : record_(std::move(record)) {}

    ErrorValue allocate(void*& block, uint64_t size) override {
        ++record_->allocations;
        record_->lastRequest = size;
        if (record_->refuse) {
            block = nullptr;
            return ErrorValue(record_->refuseCode, "refused %llu bytes",
                              static_cast<unsigned long long>(size));
        }
        return heap_.allocate(block, size);
    }
    ErrorValue release(void*& block, uint64_t size) override {
        ++record_->releases;
        record_->lastRelease = size;
        const ErrorValue released = heap_.release(block, size);
        if (record_->refuseRelease) {
            return ErrorValue("refused to release %llu bytes",
                              static_cast<unsigned long long>(size));
        }
        return released;
    }
    MemAllocator* clone() const override {
        ++record_->clones;
        return record_->noClone ? nullptr : new RecordingAllocator(record_);
    }
    std::string name() const override { return "RecordingAllocator"; }

private:
    std::shared_ptr<AllocationRecord> record_;
    Oxel::Memory::StandardMemAllocator heap_;
};

}  // namespace kestrune_test
