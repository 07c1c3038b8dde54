#include "FrameFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace KestruneFrames {

std::string FileWrite::message(const std::string& path) const {
    const std::string reason =
        cause.empty() ? std::strerror(error) : cause + " (" + std::strerror(error) + ")";
    return opened ? "cannot write " + path + ": " + reason
                  : "cannot open " + path + " for writing: " + reason;
}

namespace {

// As many links as the kernel follows in one look-up.
constexpr int kMostLinks = 40;
// No link holds a longer text.
constexpr size_t kLongestLink = 1 << 16;

int writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        done += size_t(written);
    }
    return 0;
}

// What a file system that cannot hold an owner or a mode says (FAT through
// FUSE, ids the user namespace does not map), and what a user who may not
// give a file away is told: the frame is written all the same.
bool cannotHold(int error) {
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// The entry a path names once the links at its end are followed: the folder
// it is in, opened, and its name there, which need not be there yet.
class FinalEntry {
public:
    FinalEntry() = default;
    ~FinalEntry() {
        if (folder_ >= 0) {
            ::close(folder_);
        }
    }
    FinalEntry(const FinalEntry&) = delete;
    FinalEntry& operator=(const FinalEntry&) = delete;

    // 0 or the errno of the look-up. An empty name is a folder's path.
    int find(const std::string& path) {
        std::string text = path;
        int base = AT_FDCWD;
        for (int links = 0;; ++links) {
            const size_t slash = text.find_last_of('/');
            const std::string folder = slash == std::string::npos ? "."
                                       : slash == 0               ? "/"
                                                                  : text.substr(0, slash);
            const int fd = ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                return errno;
            }
            if (folder_ >= 0) {
                ::close(folder_);
            }
            folder_ = fd;
            name_ = slash == std::string::npos ? text : text.substr(slash + 1);
            exists_ = false;
            if (name_.empty()) {
                return 0;
            }
            if (::fstatat(folder_, name_.c_str(), &status_, AT_SYMLINK_NOFOLLOW) != 0) {
                return errno == ENOENT ? 0 : errno;
            }
            exists_ = true;
            if (!S_ISLNK(status_.st_mode)) {
                return 0;
            }
            if (links == kMostLinks) {
                return ELOOP;
            }
            if (!mayFollow()) {
                return EACCES;
            }
            const int read = readLink(text);
            if (read != 0) {
                return read;
            }
            base = folder_;
        }
    }

    int folder() const { return folder_; }
    const std::string& name() const { return name_; }
    bool exists() const { return exists_; }
    const struct stat& status() const { return status_; }

    // Whether the folder lets only a file's owner replace it, and the file
    // is another user's.
    bool othersInStickyFolder() const {
        struct stat folder {};
        return exists_ && ::fstat(folder_, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
               status_.st_uid != ::geteuid();
    }

private:
    // As the kernel guards links in shared folders: in a folder that every
    // user may write and only owners clear, a link is followed only when it is
    // this user's or the folder owner's, so that no one else can lead the
    // frame onto a file of this user's.
    bool mayFollow() const {
        struct stat folder {};
        if (::fstat(folder_, &folder) != 0) {
            return false;
        }
        const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
        return !shared || status_.st_uid == ::geteuid() || status_.st_uid == folder.st_uid;
    }

    int readLink(std::string& text) const {
        for (size_t size = 256; size <= kLongestLink; size *= 2) {
            std::string buffer(size, '\0');
            const ssize_t got = ::readlinkat(folder_, name_.c_str(), &buffer[0], size);
            if (got < 0) {
                return errno;
            }
            if (size_t(got) < size) {
                text.assign(buffer, 0, size_t(got));
                return 0;
            }
        }
        return ENAMETOOLONG;
    }

    int folder_ = -1;
    std::string name_;
    bool exists_ = false;
    struct stat status_ {};
};

// A device, a FIFO or a terminal holds no file to keep: written in place.
FileWrite writeInPlace(const std::vector<uint8_t>& bytes, int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return {errno, false, {}};
    }
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return {error, true, {}};
}

// A file of this writer's own beside the target in its folder, created
// exclusively; removed unless it was renamed to the target.
class FileBeside {
public:
    FileBeside(int folderFd, std::string target)
        : folderFd_(folderFd), target_(std::move(target)) {}
    ~FileBeside() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!name_.empty()) {
            ::unlinkat(folderFd_, name_.c_str(), 0);
        }
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    // 0 or the errno of the failure. The name is short whatever the target's,
    // so that every target name the folder takes can be written.
    int create() {
        static std::atomic<unsigned> serial{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = ".kestrune_frame_writer-" + std::to_string(::getpid()) +
                                          "-" + std::to_string(serial++) + ".partial";
            fd_ = ::openat(folderFd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           0666);
            if (fd_ >= 0) {
                name_ = candidate;
                return 0;
            }
            if (errno != EEXIST) {
                return errno;
            }
        }
        return EEXIST;
    }

    // The owner, group and permissions of the file it replaces (not those the
    // user and the umask give), as far as the user may give them and the
    // folder hold them: a user who is not root keeps at least a group of
    // theirs.
    int takeAttributes(const struct stat& earlier) {
        struct stat own {};
        if (::fstat(fd_, &own) != 0) {
            return errno;
        }
        if (own.st_uid != earlier.st_uid || own.st_gid != earlier.st_gid) {
            int error = ::fchown(fd_, earlier.st_uid, earlier.st_gid) == 0 ? 0 : errno;
            if (error == EPERM && own.st_gid != earlier.st_gid) {
                error = ::fchown(fd_, uid_t(-1), earlier.st_gid) == 0 ? 0 : errno;
            }
            if (error != 0 && !cannotHold(error)) {
                return error;
            }
        }
        const mode_t mode = earlier.st_mode & 0777;
        if ((own.st_mode & 0777) != mode && ::fchmod(fd_, mode) != 0 && !cannotHold(errno)) {
            return errno;
        }
        return 0;
    }

    // Writes the bytes, flushes them to the disk, closes the file and renames
    // it to the target: 0 or the errno of the first failure.
    int putInPlace(const std::vector<uint8_t>& bytes) {
        int error = writeAll(fd_, bytes);
        // A file system that cannot flush a file says EINVAL: nothing to wait for.
        if (error == 0 && ::fsync(fd_) != 0 && errno != EINVAL) {
            error = errno;
        }
        const int closed = ::close(fd_);
        fd_ = -1;
        if (error == 0 && closed != 0) {
            error = errno;
        }
        if (error == 0 && ::renameat(folderFd_, name_.c_str(), folderFd_, target_.c_str()) != 0) {
            error = errno;
        }
        if (error == 0) {
            name_.clear();
        }
        return error;
    }

private:
    const int folderFd_;
    const std::string target_;
    std::string name_;
    int fd_ = -1;
};

}  // namespace

FileWrite writeFileWhole(const std::vector<uint8_t>& bytes, const std::string& path) {
    FinalEntry entry;
    const int found = entry.find(path);
    if (found != 0) {
        return {found, false, {}};
    }
    if (entry.name().empty()) {
        return writeInPlace(bytes, AT_FDCWD, path);  // refused as a folder
    }
    const bool replacing = entry.exists();
    if (replacing && !S_ISREG(entry.status().st_mode)) {
        return writeInPlace(bytes, entry.folder(), entry.name());
    }
    // Refused as an open for writing would refuse it, though it is not
    // written through.
    if (replacing && ::faccessat(entry.folder(), entry.name().c_str(), W_OK, AT_EACCESS) != 0) {
        return {errno, false, {}};
    }
    FileBeside file(entry.folder(), entry.name());
    FileWrite result;
    result.error = file.create();
    if (result.error == EACCES) {
        result.cause = "the folder does not let this user make files in it";
    }
    if (result.error != 0) {
        return result;
    }
    result.opened = true;
    if (replacing) {
        result.error = file.takeAttributes(entry.status());
    }
    if (result.error == 0) {
        result.error = file.putInPlace(bytes);
    }
    if (result.error == EPERM && entry.othersInStickyFolder()) {
        result.cause = "the folder does not let this user replace another user's file";
    }
    return result;
}

}  // namespace KestruneFrames
