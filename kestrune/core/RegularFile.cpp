/*
 * Opens a path for reading only when it names a regular file. The type is checked with stat before
 * opening and again with fstat on the opened descriptor. Reads run on the descriptor: readExactly
 * fills a fixed size, and readAll reads to end of file under a byte limit. stream wraps the same
 * descriptor in a FILE, after which close goes through fclose. readWhole chains open, a size check
 * and readAll into one call, and turns each failure into a sentence for the user.
 */
#include "core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// One read, repeated when a signal interrupts it; -1 with errno on failure.
ssize_t readOnce(int fd, void* data, size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        // A signal that interrupts the read restarts it; any other failure or a count of zero or
        // more returns as is.
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

}  // namespace

const char* RegularFile::kindOf(mode_t mode) {
    // Returns null for a regular file and for any kind not listed. refusalFor turns null into a
    // generic sentence. A symbolic link can only reach here from lstat callers such as OutputFile,
    // since stat follows links.
    return S_ISDIR(mode)                    ? "a folder"
           : S_ISFIFO(mode)                 ? "a FIFO"
           : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
           : S_ISSOCK(mode)                 ? "a socket"
           : S_ISLNK(mode)                  ? "a symbolic link"
                                            : nullptr;
}

std::string RegularFile::refusalFor(const char* kind) {
    return kind != nullptr ? std::string("it is ") + kind + ", not a regular file"
                           : std::string("it is not a regular file");
}

RegularFile::~RegularFile() {
    close();
}

void RegularFile::close() {
    // fdopen hands the descriptor to the stream, so fclose also closes it. Closing fd_ as well
    // would close it twice.
    if (stream_ != nullptr) {
        std::fclose(stream_);
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
    stream_ = nullptr;
    fd_ = -1;
}

RegularFile::Opening RegularFile::open(const std::string& path) {
    close();
    error_ = 0;
    kind_ = nullptr;
    size_ = 0;
    device_ = 0;
    inode_ = 0;
    struct stat status {};
    // Looked at before it is opened: opening a device can act, and a FIFO wait.
    if (::stat(path.c_str(), &status) != 0) {
        error_ = errno;
        return Opening::NoStatus;
    }
    if (!S_ISREG(status.st_mode)) {
        kind_ = kindOf(status.st_mode);
        return Opening::NotRegular;
    }
    // Non-blocking, in case the path names a FIFO by now.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // The name may have been replaced between stat and open, so the opened descriptor itself is
    // checked again.
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
        error_ = errno;
        close();
        return Opening::NotOpened;
    }
    if (!S_ISREG(status.st_mode)) {
        kind_ = kindOf(status.st_mode);
        close();
        return Opening::NotRegular;
    }
    // Reads should wait for data, so the non-blocking flag needed only for opening is cleared.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    size_ = static_cast<uint64_t>(status.st_size);
    device_ = status.st_dev;
    inode_ = status.st_ino;
    return Opening::Opened;
}

std::string RegularFile::refusal() const {
    return refusalFor(kind_);
}

RegularFile::Reading RegularFile::readExactly(void* data, size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = readOnce(fd_, bytes + done, size - done);
        if (got < 0) {
            error_ = errno;
            return Reading::Failed;
        }
        if (got == 0) {
            // End of file before size bytes arrived. The bytes already read stay in data, and
            // error_ is left unset.
            return Reading::Shorter;
        }
        done += static_cast<size_t>(got);
    }
    return Reading::Read;
}

RegularFile::Reading RegularFile::readAll(std::string& bytes, uint64_t limit) {
    bytes.clear();
    // Reserves only a size within the limit, so a huge file never triggers a huge reservation.
    if (size_ <= limit) {
        bytes.reserve(static_cast<size_t>(size_));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = readOnce(fd_, buffer, sizeof buffer);
        if (got < 0) {
            error_ = errno;
            return Reading::Failed;
        }
        if (got == 0) {
            return Reading::Read;
        }
        // Checked per chunk, which catches a file that grew since open. With a limit of 100000 and
        // full chunks of 65536, the second chunk would make 131072, so Longer is returned with
        // 65536 bytes kept.
        if (bytes.size() + static_cast<uint64_t>(got) > limit) {
            return Reading::Longer;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

FILE* RegularFile::stream() {
    if (stream_ == nullptr && fd_ >= 0) {
        // From here on close() uses fclose instead of closing fd_ directly.
        stream_ = ::fdopen(fd_, "rb");
        if (stream_ == nullptr) {
            error_ = errno;
        }
    }
    return stream_;
}

RegularFile::Whole RegularFile::readWhole(const std::string& path, uint64_t limit, const char* what,
                                          std::string& bytes, std::string& reason) {
    bytes.clear();
    RegularFile file;
    switch (file.open(path)) {
        case Opening::Opened:
            break;
        case Opening::NotRegular:
            reason = file.refusal();
            return Whole::Refused;
        case Opening::NoStatus:
        case Opening::NotOpened:
            reason = std::strerror(file.error());
            return Whole::Refused;
    }
    const std::string bound = std::to_string(limit);
    if (file.size() > limit) {
        // With what set to "the buffer" and a limit of 100, a 200-byte file gives "it has 200
        // bytes, more than the buffer can hold (100)".
        reason = "it has " + std::to_string(file.size()) + " bytes, more than " + what +
                 " can hold (" + bound + ")";
        return Whole::Refused;
    }
    Reading read = Reading::Failed;
    try {
        // reserve and append can throw bad_alloc, which is turned into a refusal.
        read = file.readAll(bytes, limit);
    } catch (const std::bad_alloc&) {
        bytes.clear();
        reason = "not enough memory to read its " + std::to_string(file.size()) + " bytes";
        return Whole::Refused;
    }
    if (read == Reading::Read) {
        return Whole::Read;
    }
    bytes.clear();
    // The file grew past the limit after its size was checked. Only a failed read returns Failed;
    // every other failure returns Refused.
    if (read == Reading::Longer) {
        reason = std::string("it has more bytes than ") + what + " can hold (" + bound + ")";
        return Whole::Refused;
    }
    reason = std::strerror(file.error());
    return Whole::Failed;
}
