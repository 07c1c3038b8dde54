#pragma once

#include <string>

// The single-instance lock of a channel's server: an exclusive flock on the file
// "/dev/shm/<channel>AlreadyRunning" ("MordaneAlreadyRunning"), beside the channel's own names, so
// that it guards exactly the names it stands for. The kernel drops it when its holder dies, so a
// killed server never blocks the next one. Holding it also proves that no server has the channel's
// names open, which is what makes removing stale names safe.
class InstanceLock {
public:
    enum class State {
        Acquired,       // this object holds the lock
        HeldElsewhere,  // another open of the file holds it: a server runs
        Foreign,        // the file belongs to another user or is open to others: refused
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
    // Why the last TryAcquire gave Foreign or Unavailable.
    const std::string& Reason() const { return reason_; }

    // The folder of the channel's names.
    static constexpr const char* kDirectory = "/dev/shm";

private:
    State Refuse(State state, const std::string& reason);

    std::string path_;
    std::string reason_;
    int fd_ = -1;
    bool held_ = false;
};
