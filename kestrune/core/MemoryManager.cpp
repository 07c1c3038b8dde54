/*
 * Keeps a process-wide pool of heap blocks, grouped first by node and then by exact byte size,
 * each block flagged as in use or free. requestMemory hands out a free block of the same node and
 * size when one exists, and otherwise takes a new block from the heap. releaseMemory only flags a
 * block as free. Heap memory goes back only through freePool and the destructor. Every public
 * method holds mutex_, so the private helpers assume it is already held. total_ counts the bytes
 * of every pooled block, used or free.
 */
#include "core/MemoryManager.h"

#include <sstream>

#include "core/MemAllocator.h"

namespace Oxel {
namespace Memory {

namespace {
constexpr uint64_t kMegabyte = 1024 * 1024;
}  // namespace

MemoryManager& MemoryManager::instance() {
    // The pointer is deliberately never deleted. C++ runs this initialisation exactly once, even
    // when threads race on the first call.
    static MemoryManager* const manager = new MemoryManager();
    return *manager;
}

MemoryManager::MemoryManager() : ErrorObject(PLAIN, "MemoryManager") {}

MemoryManager::~MemoryManager() {
    // freePool locks mutex_ itself, and std::mutex is not recursive, so it must run before the
    // lock below. It erases every free entry, so the tables that follow hold only blocks still in
    // use.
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

ErrorValue MemoryManager::allocMemory(void*& block, uint64_t size) {
    // Runs under the lock held by requestMemory. total_ grows only when a block was actually
    // obtained.
    block = heapAllocate(size);
    if (block == nullptr) {
        return ErrorValue("allocMemory: out of memory for %llu bytes",
                          static_cast<unsigned long long>(size));
    }
    total_ += size;
    return ErrorValue();
}

void MemoryManager::freeBlock(void* block, uint64_t size) {
    // Takes no lock: every caller already holds mutex_.
    heapRelease(block);
    total_ -= size;
}

MemoryManager::BlockTable* MemoryManager::findTable(int32_t node, uint64_t size) {
    const auto nodeEntry = pool_.find(node);
    if (nodeEntry == pool_.end()) {
        return nullptr;
    }
    const auto sizeEntry = nodeEntry->second.find(size);
    return sizeEntry == nodeEntry->second.end() ? nullptr : sizeEntry->second.get();
}

ErrorValue MemoryManager::requestMemory(void*& block, uint64_t size, int32_t node) {
    std::lock_guard<std::mutex> lock(mutex_);
    BlockTable* table = findTable(node, size);
    if (table != nullptr) {
        // std::map orders entries by address, so the lowest-addressed free block of this node and
        // size is handed out first.
        for (auto& entry : *table) {
            if (!entry.second) {
                entry.second = true;
                block = entry.first;
                return ErrorValue();
            }
        }
    }
    ErrorValue result = allocMemory(block, size);
    if (result.isError()) {
        block = nullptr;
        return result.addMessage("Could not request memory.");
    }
    // The table is created only after a successful allocation, so a failed request leaves no empty
    // table behind.
    if (table == nullptr) {
        std::unique_ptr<BlockTable>& created = pool_[node][size];
        created = std::make_unique<BlockTable>();
        table = created.get();
    }
    (*table)[block] = true;
    return result;
}

ErrorValue MemoryManager::releaseMemory(void*& block, uint64_t size, int32_t node) {
    std::lock_guard<std::mutex> lock(mutex_);
    BlockTable* const table = findTable(node, size);
    if (table == nullptr || table->empty()) {
        return ErrorValue(
            "releaseMemory: cannot release unmanaged memory %p of size %llu on node %d", block,
            static_cast<unsigned long long>(size), node);
    }
    const auto entry = table->find(block);
    if (entry == table->end()) {
        return ErrorValue("releaseMemory: memory block %p of size %llu not found", block,
                          static_cast<unsigned long long>(size));
    }
    // The block stays pooled and counted in total_. Only freePool hands it back to the heap.
    entry->second = false;
    block = nullptr;
    return ErrorValue();
}

void MemoryManager::freePool(bool all) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& node : pool_) {
        for (auto& size : node.second) {
            BlockTable& table = *size.second;
            // erase returns the following iterator, which keeps the walk valid. Emptied tables
            // stay in pool_ and are reused by findTable.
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

uint64_t MemoryManager::countBlocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t count = 0;
    for (const auto& node : pool_) {
        for (const auto& size : node.second) {
            // Counts used and free blocks alike.
            count += size.second->size();
        }
    }
    return count;
}

uint64_t MemoryManager::totalBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}

std::string MemoryManager::report() const {
    std::ostringstream out;
    out << "\n====================  managed memory =====================\n";
    // countBlocks locks mutex_ on its own, so it is called before the scoped lock below; calling
    // it inside would deadlock.
    out << "Total number of allocated blocks: " << countBlocks() << "\n";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This is integer division. For example, 3670016 bytes print as 3 MB, and any block under
        // 1048576 bytes shows as 0 MB.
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
