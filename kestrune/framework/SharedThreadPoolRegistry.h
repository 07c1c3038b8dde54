#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/WorkerPool.h"

// The process-wide table of named thread groups: every processor of one group
// shares the group's worker pool. The empty name and "default" never get a pool.
class SharedThreadPoolRegistry {
public:
    // The registry; it is never destroyed, so a caller can never hold a freed one.
    static SharedThreadPoolRegistry& instance();

    // Each image handler announces itself when it is built, before it allocates
    // any image memory, and is removed after it was deleted. The last removal
    // deletes every group's pool and then frees the whole memory pool: the one
    // moment when no image of the process can still be in use. A concurrent
    // addUser waits until that teardown is complete.
    static void addUser();
    static void removeUser();

    // The group's pool (created with one worker on the group's first acquire),
    // or null for the empty name and "default". Each acquire takes one reference
    // of the group; the returned pool stays valid while the caller holds it.
    std::shared_ptr<WorkerPool> acquire(const std::string& group);
    // Gives one reference back; the last one deletes the group's pool.
    void release(const std::string& group);

private:
    struct GroupEntry {
        std::shared_ptr<WorkerPool> pool;
        int32_t users = 0;
    };

    SharedThreadPoolRegistry() = default;
    static bool hasNoPool(const std::string& group);

    std::mutex mutex_;
    std::map<std::string, GroupEntry> groups_;
    int32_t registryUsers_ = 0;
};
