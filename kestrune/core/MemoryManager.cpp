#include "core/MemoryManager.h"

#include <atomic>
#include <sstream>

#include "core/MemAllocator.h"

namespace Oxel {
namespace Memory {

namespace {
constexpr uint64_t kMegabyte = 1024 * 1024;

std::atomic<bool> instanceDestroyed{false};

// Destroyed right after the process-wide manager (statics go in reverse order).
struct InstanceGuard {
    ~InstanceGuard() { instanceDestroyed.store(true); }
};
}  // namespace

MemoryManager& MemoryManager::instance() {
    static InstanceGuard guard;
    static MemoryManager manager;
    return manager;
}

bool MemoryManager::instanceAlive() {
    return !instanceDestroyed.load();
}

MemoryManager::MemoryManager() : ErrorObject(PLAIN, "MemoryManager") {}

MemoryManager::~MemoryManager() {
    freePool(false);
    std::lock_guard<std::mutex> lock(mutex_);
    if (total_ != 0) {
        debug("~MemoryManager: %lld bytes still in use", static_cast<long long>(total_));
    }
    for (auto& node : pool_) {
        for (auto& size : node.second) {
            BlockTable& table = *size.second;
            if (table.empty()) {
                continue;
            }
            debug("~MemoryManager: found unreleased memory block");
            for (auto& block : table) {
                freeBlock(block.first, size.first);
            }
            table.clear();
        }
    }
}

void* MemoryManager::allocMemory(uint64_t size) {
    void* block = heapAllocate(size);
    if (block == nullptr) {
        error("allocMemory: out of memory");
        return nullptr;
    }
    total_ += size;
    return block;
}

void MemoryManager::freeBlock(void* block, uint64_t size) {
    heapRelease(block);
    total_ -= size;
}

ErrorValue MemoryManager::requestMemory(void*& block, uint64_t size, int32_t node) {
    ErrorValue result;
    std::lock_guard<std::mutex> lock(mutex_);
    BlockTable* table = nullptr;
    const auto nodeEntry = pool_.find(node);
    if (nodeEntry != pool_.end()) {
        const auto sizeEntry = nodeEntry->second.find(size);
        if (sizeEntry != nodeEntry->second.end()) {
            table = sizeEntry->second.get();
        }
    }
    if (table != nullptr) {
        for (auto& entry : *table) {
            if (!entry.second) {
                entry.second = true;
                block = entry.first;
                return result;
            }
        }
    }
    block = allocMemory(size);
    if (block == nullptr) {
        result.setError("Could not request memory.");
        return result;
    }
    if (table == nullptr) {
        std::unique_ptr<BlockTable>& created = pool_[node][size];
        created.reset(new BlockTable());
        table = created.get();
    }
    (*table)[block] = true;
    return result;
}

ErrorValue MemoryManager::releaseMemory(void*& block, uint64_t size, int32_t node) {
    std::lock_guard<std::mutex> lock(mutex_);
    SizeTable& sizes = pool_[node];
    const auto sizeEntry = sizes.find(size);
    if (sizeEntry == sizes.end() || sizeEntry->second->empty()) {
        const ErrorValue refused(
            "releaseMemory: cannot release unmanaged memory %p of size %llu on node %d", block,
            static_cast<unsigned long long>(size), node);
        warning(refused.getMsg());
        return refused;
    }
    const auto entry = sizeEntry->second->find(block);
    if (entry == sizeEntry->second->end()) {
        const ErrorValue refused("releaseMemory: memory block %p of size %llu not found", block,
                                 static_cast<unsigned long long>(size));
        warning(refused.getMsg());
        return refused;
    }
    entry->second = false;
    block = nullptr;
    return ErrorValue();
}

void MemoryManager::freePool(bool all) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& node : pool_) {
        for (auto& size : node.second) {
            BlockTable& table = *size.second;
            for (auto entry = table.begin(); entry != table.end();) {
                if (all || !entry->second) {
                    freeBlock(entry->first, size.first);
                    entry = table.erase(entry);
                } else {
                    ++entry;
                }
            }
        }
    }
}

uint64_t MemoryManager::countBlocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t count = 0;
    for (const auto& node : pool_) {
        for (const auto& size : node.second) {
            count += size.second->size();
        }
    }
    return count;
}

uint64_t MemoryManager::totalBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}

std::string MemoryManager::report() {
    std::ostringstream out;
    out << "\n====================  managed memory =====================\n";
    out << "Total number of allocated blocks: " << countBlocks() << "\n";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        out << "Total allocated bytes: " << total_ << " (" << total_ / kMegabyte << " MB)\n\n";
        for (const auto& node : pool_) {
            if (node.first == kNoNumaNode) {
                out << "Not NUMA allocated memory:\n";
            } else {
                out << "NUMA node " << node.first << ":\n";
            }
            for (const auto& size : node.second) {
                out << "memory blocks of size " << size.first << " bytes ("
                    << size.first / kMegabyte << " MB)\n";
                int number = 0;
                for (const auto& block : *size.second) {
                    out << number++ << "\tPointer " << block.first << ", used "
                        << (block.second ? 1 : 0) << "\n";
                }
            }
        }
    }
    out << "================== end of managed memory ==================\n";
    return out.str();
}

}  // namespace Memory
}  // namespace Oxel
