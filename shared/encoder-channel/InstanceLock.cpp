#include "encoder-channel/InstanceLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each round either takes the lock or finds the name replaced by another holder's release; a
// name that keeps changing means other lockers are busy with it.
constexpr int kAttempts = 8;

}  // namespace

InstanceLock::InstanceLock(const std::string& channelName, const char* suffix)
    : path_(std::string(kDirectory) + "/" + channelName + suffix) {}

InstanceLock::~InstanceLock() {
    Release();
    CloseFile();
}

InstanceLock::State InstanceLock::Refuse(State state, const std::string& reason) {
    reason_ = reason;
    return state;
}

// Another user's lock file would let that user keep our server from starting, or start one that
// serves our channel, so only a file of our own that nobody else may open counts.
bool InstanceLock::OpenFile(State* refusal) {
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        if (lstat(path_.c_str(), &status) == 0 && status.st_uid != geteuid()) {
            *refusal = Refuse(State::Foreign, "lock file " + path_ + " belongs to another user");
            return false;
        }
        *refusal = Refuse(State::Unavailable,
                          "cannot open lock file " + path_ + ": " + std::strerror(error));
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        close(fd);
        *refusal = Refuse(State::Foreign, "lock file " + path_ +
                                              (status.st_uid != geteuid()
                                                   ? " belongs to another user"
                                                   : " may be opened by other users"));
        return false;
    }
    fd_ = fd;
    return true;
}

// The open file is the one the name stands for, not one a holder removed as it let go.
bool InstanceLock::StillLinked() const {
    struct stat opened {};
    struct stat named {};
    return fstat(fd_, &opened) == 0 && lstat(path_.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void InstanceLock::CloseFile() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

InstanceLock::State InstanceLock::TryAcquire() {
    if (held_) {
        return State::Acquired;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        State refusal = State::Unavailable;
        if (fd_ < 0 && !OpenFile(&refusal)) {
            return refusal;
        }
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK) {
                return Refuse(State::Unavailable,
                              "cannot lock " + path_ + ": " + std::strerror(errno));
            }
            if (StillLinked()) {
                return State::HeldElsewhere;
            }
            CloseFile();
            continue;
        }
        if (StillLinked()) {
            held_ = true;
            return State::Acquired;
        }
        flock(fd_, LOCK_UN);
        CloseFile();
    }
    return State::HeldElsewhere;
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

// Only the holder removes the file, and only the file it holds: a locker that opened it just
// before finds it no longer linked and opens the name afresh.
void InstanceLock::Release() {
    if (held_) {
        unlink(path_.c_str());
        flock(fd_, LOCK_UN);
        held_ = false;
        CloseFile();
    }
}
