#include "framework/SharedThreadPoolRegistry.h"

#include <exception>
#include <utility>

#include "core/MemoryManager.h"

SharedThreadPoolRegistry& SharedThreadPoolRegistry::instance() {
    static SharedThreadPoolRegistry* const registry = new SharedThreadPoolRegistry();
    return *registry;
}

bool SharedThreadPoolRegistry::hasNoPool(const std::string& group) {
    return group.empty() || group == "default";
}

void SharedThreadPoolRegistry::addUser() {
    SharedThreadPoolRegistry& registry = instance();
    std::lock_guard<std::mutex> lock(registry.mutex_);
    ++registry.registryUsers_;
}

void SharedThreadPoolRegistry::removeUser() {
    SharedThreadPoolRegistry& registry = instance();
    std::lock_guard<std::mutex> lock(registry.mutex_);
    if (registry.registryUsers_ <= 0) {
        return;
    }
    if (--registry.registryUsers_ > 0) {
        return;
    }
    // Each pool deletion waits for the pool's queued tasks and joins its workers.
    std::map<std::string, GroupEntry> groups = std::exchange(registry.groups_, {});
    groups.clear();
    // No image handler is left, so no image can still use a pooled block. The
    // registry mutex stays held so that a new handler cannot allocate meanwhile.
    Oxel::Memory::MemoryManager::instance().freePool(true);
}

std::shared_ptr<WorkerPool> SharedThreadPoolRegistry::acquire(const std::string& group) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hasNoPool(group)) {
        return nullptr;
    }
    auto found = groups_.find(group);
    if (found == groups_.end()) {
        std::shared_ptr<WorkerPool> pool;
        try {
            pool = std::make_shared<WorkerPool>(1);
        } catch (const std::exception&) {
            return nullptr;
        }
        found = groups_.emplace(group, GroupEntry{std::move(pool), 0}).first;
    }
    ++found->second.users;
    return found->second.pool;
}

void SharedThreadPoolRegistry::release(const std::string& group) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hasNoPool(group)) {
        return;
    }
    auto found = groups_.find(group);
    if (found == groups_.end()) {
        return;
    }
    if (--found->second.users <= 0) {
        groups_.erase(found);
    }
}
