#include "core/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <streambuf>

#include "core/RegularFile.h"

// The stream's bytes, handed to the file in large writes.
class OutputFile::Buffer : public std::streambuf {
public:
    Buffer() { setp(bytes_, bytes_ + sizeof bytes_); }

    void attach(int fd) {
        fd_ = fd;
        error_ = 0;
        setp(bytes_, bytes_ + sizeof bytes_);
    }
    int error() const { return error_; }
    // Everything buffered to the file: false once a write failed.
    bool drain() {
        const char* data = pbase();
        size_t left = static_cast<size_t>(pptr() - pbase());
        setp(bytes_, bytes_ + sizeof bytes_);
        while (left > 0 && error_ == 0) {
            const ssize_t written = ::write(fd_, data, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                error_ = written < 0 ? errno : EIO;
                break;
            }
            data += written;
            left -= static_cast<size_t>(written);
        }
        return error_ == 0;
    }

protected:
    int_type overflow(int_type c) override {
        if (fd_ < 0 || !drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return fd_ >= 0 && drain() ? 0 : -1; }

private:
    int fd_ = -1;
    int error_ = 0;
    char bytes_[65536];
};

namespace {

// What lies at the path when it is no regular file, else null; `exists` tells
// whether anything does.
const char* kindAt(const std::string& path, bool& exists, int& error) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        exists = false;
        error = errno;
        return nullptr;
    }
    exists = true;
    return S_ISREG(status.st_mode) ? nullptr : RegularFile::kindOf(status.st_mode);
}

}  // namespace

OutputFile::OutputFile() : buffer_(std::make_unique<Buffer>()), stream_(buffer_.get()) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

OutputFile::Opening OutputFile::open(const std::string& path) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    error_ = 0;
    kind_ = nullptr;
    refused_ = false;
    stream_.clear();
    // Looked at before it is opened: opening a device can act.
    bool exists = false;
    int error = 0;
    kind_ = kindAt(path, exists, error);
    if (exists && kind_ != nullptr) {
        refused_ = true;
        return Opening::NotRegular;
    }
    if (!exists && error != ENOENT) {
        error_ = error;
        return Opening::NotOpened;
    }
    // Not truncated yet: what the name holds by now is checked first.
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error_ = errno;
        // A link (ELOOP) or a FIFO without a reader (ENXIO) put at the name meanwhile.
        kind_ = kindAt(path, exists, error);
        refused_ = exists && kind_ != nullptr;
        return refused_ ? Opening::NotRegular : Opening::NotOpened;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error_ = errno;
        ::close(fd);
        return Opening::NotOpened;
    }
    if (!S_ISREG(status.st_mode)) {
        kind_ = RegularFile::kindOf(status.st_mode);
        refused_ = true;
        ::close(fd);
        return Opening::NotRegular;
    }
    if (::ftruncate(fd, 0) != 0) {
        error_ = errno;
        ::close(fd);
        return Opening::NotOpened;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd_ = fd;
    buffer_->attach(fd_);
    return Opening::Opened;
}

std::string OutputFile::refusal() const {
    return RegularFile::refusalFor(kind_);
}

std::string OutputFile::reason() const {
    if (refused_) {
        return refusal();
    }
    const int error = error_ != 0 ? error_ : buffer_->error();
    return error != 0 ? std::strerror(error) : "it could not be written";
}

bool OutputFile::close() {
    if (fd_ < 0) {
        return false;
    }
    if (!buffer_->drain()) {
        error_ = buffer_->error();
    }
    // Data still held by the system can fail to reach the disk.
    if (::close(fd_) != 0 && error_ == 0) {
        error_ = errno;
    }
    fd_ = -1;
    buffer_->attach(-1);
    return error_ == 0;
}
