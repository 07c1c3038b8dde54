#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/ErrorObject.h"
#include "core/ErrorValue.h"

namespace Oxel {
namespace Memory {

// Process-wide pool of heap blocks. Released blocks stay in the pool and are
// handed out again to requests of exactly the same size on the same node, so
// frame after frame the same image sizes cause no heap traffic.
class MemoryManager : public ErrorObject {
public:
    // Node of memory that is bound to no NUMA node.
    static constexpr int32_t kNoNumaNode = -1;

    // The process-wide manager, created on first use and never destroyed: a
    // decoder that a host keeps until its own statics end gives its blocks
    // back after the library's statics are gone. The last user of the
    // process frees the pool (freePool(true)).
    static MemoryManager& instance();

    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;
    ~MemoryManager() override;

    ErrorValue requestMemory(void*& block, uint64_t size, int32_t node);
    // A block the pool did not hand out for this size and node is refused
    // with an error, which the caller logs; the caller's pointer is left as it
    // was and the pool is not changed.
    ErrorValue releaseMemory(void*& block, uint64_t size, int32_t node);
    // Frees the free blocks, or every block when `all` is set. `all` is only
    // for the moment the last user of the process goes: it frees blocks that
    // are still in use.
    void freePool(bool all);
    uint64_t countBlocks() const;
    uint64_t totalBytes() const;
    std::string report() const;

private:
    using BlockTable = std::map<void*, bool>;
    using SizeTable = std::map<uint64_t, std::unique_ptr<BlockTable>>;

    // A new heap block counted in the total, or the reason there is none.
    ErrorValue allocMemory(void*& block, uint64_t size);
    void freeBlock(void* block, uint64_t size);
    // The block table of the node and size, or null; never creates one.
    BlockTable* findTable(int32_t node, uint64_t size);

    std::map<int32_t, SizeTable> pool_;
    uint64_t total_ = 0;
    mutable std::mutex mutex_;
};

}  // namespace Memory
}  // namespace Oxel
