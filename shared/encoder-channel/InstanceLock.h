#pragma once

#include <string>

// A lock of a channel: an exclusive flock on a file beside the channel's own names in /dev/shm.
// The server's single-instance lock is "<channel>AlreadyRunning" ("MordaneAlreadyRunning"): held
// by a running server, it proves that no server has the channel's names open, which is what makes
// removing stale names safe. The export's lock is "<channel>InUse": the client holds it from the
// creation of the channel to its end, so a second export of the machine is refused rather than
// share the channel. The kernel drops a lock when its holder dies, so a killed holder never blocks
// the next one.
//
// The holder removes the file as it lets go. A locker may have opened the file just before, so a
// lock counts only on the file that is still linked under the name: one taken on a file removed
// in the meantime is given up and the name opened afresh.
class InstanceLock {
public:
    enum class State {
        Acquired,       // this object holds the lock
        HeldElsewhere,  // another open of the file holds it
        Foreign,        // the file belongs to another user or is open to others: refused
        Unavailable,    // the lock file cannot be opened; nothing is known
    };

    static constexpr const char* kServerSuffix = "AlreadyRunning";
    static constexpr const char* kExportSuffix = "InUse";

    explicit InstanceLock(const std::string& channelName, const char* suffix = kServerSuffix);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State TryAcquire();
    // Tries again every few milliseconds until the lock is taken or the time is up.
    State AcquireWithin(unsigned milliseconds);
    // Removes the lock file, then lets go of the lock.
    void Release();

    const std::string& Path() const { return path_; }
    // Why the last TryAcquire gave Foreign or Unavailable.
    const std::string& Reason() const { return reason_; }

    // The folder of the channel's names.
    static constexpr const char* kDirectory = "/dev/shm";

private:
    State Refuse(State state, const std::string& reason);
    // False, with the state to answer, when the file cannot be used.
    bool OpenFile(State* refusal);
    bool StillLinked() const;
    void CloseFile();

    std::string path_;
    std::string reason_;
    int fd_ = -1;
    bool held_ = false;
};
