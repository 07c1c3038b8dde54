#include "encoder-channel/InstanceLock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string runtimeDirectory() {
    const char* directory = std::getenv("XDG_RUNTIME_DIR");
    if (directory != nullptr && directory[0] != '\0') {
        return directory;
    }
    return "/dev/shm";
}

}  // namespace

InstanceLock::InstanceLock(const std::string& channelName)
    : path_(runtimeDirectory() + "/" + channelName + "AlreadyRunning") {}

InstanceLock::~InstanceLock() {
    Release();
    if (fd_ >= 0) {
        close(fd_);
    }
}

InstanceLock::State InstanceLock::TryAcquire() {
    if (held_) {
        return State::Acquired;
    }
    if (fd_ < 0) {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            return State::Unavailable;
        }
    }
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return State::HeldElsewhere;
        }
        if (errno != EINTR) {
            return State::Unavailable;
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
