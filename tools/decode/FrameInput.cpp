#include "FrameInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace KestruneDecode {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool refuseKind(const struct stat& status, std::string& error) {
    if (S_ISREG(status.st_mode)) {
        return false;
    }
    error = S_ISDIR(status.st_mode)                              ? "is a folder, not a frame file"
            : S_ISFIFO(status.st_mode)                           ? "is a FIFO, not a frame file"
            : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "is a device, not a frame file"
                                                                 : "is not a regular file";
    return true;
}

bool readAll(int fd, unsigned char* data, size_t size, std::string& error) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            error = "cannot read: the file became shorter while it was read";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool identify(const std::string& path, FileIdentity& identity) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return true;
}

bool readFrameFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    struct stat status {};
    // Looked at before it is opened: opening a FIFO or a device can wait or act.
    if (::stat(path.c_str(), &status) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    if (refuseKind(status, error)) {
        return false;
    }
    // Non-blocking, in case the path was swapped for a FIFO since.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    if (::fstat(file.get(), &status) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    if (refuseKind(status, error)) {
        return false;
    }
    try {
        bytes.assign(static_cast<size_t>(status.st_size), 0);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read " + std::to_string(status.st_size) + " bytes";
        return false;
    }
    return readAll(file.get(), bytes.data(), bytes.size(), error);
}

}  // namespace KestruneDecode
