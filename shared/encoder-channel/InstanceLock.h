#pragma once

#include <string>

// The single-instance lock of a channel's server: an exclusive flock on the file
// "<channel>AlreadyRunning" ("MordaneAlreadyRunning") in the runtime directory ($XDG_RUNTIME_DIR,
// else /dev/shm). The kernel drops it when its holder dies, so a killed server never blocks the
// next one. Holding it also proves that no server has the channel's names open, which is what
// makes removing stale names safe.
class InstanceLock {
public:
    enum class State {
        Acquired,       // this object holds the lock
        HeldElsewhere,  // another open of the file holds it: a server runs
        Unavailable,    // the lock file cannot be opened; nothing is known
    };

    explicit InstanceLock(const std::string& channelName);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State TryAcquire();
    // Tries again every few milliseconds until the lock is taken or the time is up.
    State AcquireWithin(unsigned milliseconds);
    void Release();

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool held_ = false;
};
