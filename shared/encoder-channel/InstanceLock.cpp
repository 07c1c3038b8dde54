#include "encoder-channel/InstanceLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

InstanceLock::InstanceLock(const std::string& channelName)
    : path_(std::string(kDirectory) + "/" + channelName + "AlreadyRunning") {}

InstanceLock::~InstanceLock() {
    Release();
    if (fd_ >= 0) {
        close(fd_);
    }
}

InstanceLock::State InstanceLock::Refuse(State state, const std::string& reason) {
    reason_ = reason;
    return state;
}

// Another user's lock file would let that user keep our server from starting, or start one that
// serves our channel, so only a file of our own that nobody else may open counts.
InstanceLock::State InstanceLock::TryAcquire() {
    if (held_) {
        return State::Acquired;
    }
    if (fd_ < 0) {
        const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            const int error = errno;
            struct stat status {};
            if (lstat(path_.c_str(), &status) == 0 && status.st_uid != geteuid()) {
                return Refuse(State::Foreign, "lock file " + path_ + " belongs to another user");
            }
            return Refuse(State::Unavailable,
                          "cannot open lock file " + path_ + ": " + std::strerror(error));
        }
        struct stat status {};
        if (fstat(fd, &status) != 0 || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
            close(fd);
            return Refuse(State::Foreign,
                          "lock file " + path_ +
                              (status.st_uid != geteuid() ? " belongs to another user"
                                                          : " may be opened by other users"));
        }
        fd_ = fd;
    }
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return State::HeldElsewhere;
        }
        if (errno != EINTR) {
            return Refuse(State::Unavailable, "cannot lock " + path_ + ": " + std::strerror(errno));
        }
    }
    held_ = true;
    return State::Acquired;
}

InstanceLock::State InstanceLock::AcquireWithin(unsigned milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const State state = TryAcquire();
        if (state != State::HeldElsewhere || std::chrono::steady_clock::now() >= deadline) {
            return state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void InstanceLock::Release() {
    if (held_) {
        flock(fd_, LOCK_UN);
        held_ = false;
    }
}
