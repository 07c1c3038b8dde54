#include "FrameFile.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

// What a file system that cannot hold an owner, a mode, an ACL or an extended
// attribute says (FAT through FUSE, ids the user namespace does not map), and
// what a user who may not give a file away or set an attribute is told: the
// frame is written all the same.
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
        shown_ = path;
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
            // A link of /proc (/dev/stdout, /dev/fd/N) leads to an open file,
            // a pipe or a socket, whose text is no name: the kernel follows it.
            struct statfs fileSystem {};
            if (::fstatfs(folder_, &fileSystem) == 0 && fileSystem.f_type == PROC_SUPER_MAGIC) {
                openFile_ = true;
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
            const size_t shownSlash = shown_.find_last_of('/');
            shown_ = text[0] == '/' || shownSlash == std::string::npos
                         ? text
                         : shown_.substr(0, shownSlash + 1) + text;
            followed_ = true;
            base = folder_;
        }
    }

    int folder() const { return folder_; }
    const std::string& name() const { return name_; }
    bool exists() const { return exists_; }
    const struct stat& status() const { return status_; }
    // Whether the name leads to a file the writer has open, through /proc.
    bool openFile() const { return openFile_; }

    // "the folder", with its path when links led to it from the one named.
    std::string folderSaid() const {
        if (!followed_) {
            return "the folder";
        }
        const size_t slash = shown_.find_last_of('/');
        return "the folder " + (slash == std::string::npos ? std::string(".")
                                : slash == 0               ? std::string("/")
                                                           : shown_.substr(0, slash));
    }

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
    bool openFile_ = false;
    // The path as links spell it, from the working folder or the root.
    std::string shown_;
    bool followed_ = false;
};

// A device, a FIFO, a terminal or a file open through /proc holds no file of
// its own to keep: written in place.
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

// The file a frame replaces, open for what it carries beside its bytes.
class EarlierFile {
public:
    EarlierFile() = default;
    ~EarlierFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    EarlierFile(const EarlierFile&) = delete;
    EarlierFile& operator=(const EarlierFile&) = delete;

    // 0 or the errno of the open. A file the user may only write is opened
    // for writing, and not written.
    int open(int folder, const std::string& name) {
        for (const int access : {O_RDONLY, O_WRONLY}) {
            fd_ = ::openat(folder, name.c_str(),
                           access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd_ >= 0) {
                return ::fstat(fd_, &status_) == 0 ? 0 : errno;
            }
            if (errno != EACCES) {
                break;
            }
        }
        return errno;
    }

    int fd() const { return fd_; }
    const struct stat& status() const { return status_; }

private:
    int fd_ = -1;
    struct stat status_ {};
};

// The permission bits of an ACL's owner, owning group and others, the group's
// within the mask: what the mode may give where the ACL itself cannot go, so
// that no one gains (the mode's group bits are the mask, which only bounds
// the named entries).
mode_t narrowestMode(acl_t acl) {
    mode_t user = 0;
    mode_t group = 0;
    mode_t mask = 07;
    mode_t other = 0;
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_permset_t permissions = nullptr;
        if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0) {
            return 0;
        }
        const mode_t bits = (acl_get_perm(permissions, ACL_READ) == 1 ? 04 : 0) |
                            (acl_get_perm(permissions, ACL_WRITE) == 1 ? 02 : 0) |
                            (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 01 : 0);
        if (tag == ACL_USER_OBJ) {
            user = bits;
        } else if (tag == ACL_GROUP_OBJ) {
            group = bits;
        } else if (tag == ACL_MASK) {
            mask = bits;
        } else if (tag == ACL_OTHER) {
            other = bits;
        }
    }
    return user << 6 | (group & mask) << 3 | other;
}

// The first failure libattr reports that the folder's lack of room for an
// attribute, or the user's right to set it, does not explain.
struct AttributeCopy : error_context {
    AttributeCopy() : error_context{note, nullptr, nullptr} {}
    static void note(error_context* context, const char* /*format*/, ...) {
        AttributeCopy& copy = *static_cast<AttributeCopy*>(context);
        if (copy.error == 0 || cannotHold(copy.error)) {
            copy.error = errno;
        }
    }
    int error = 0;
};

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
    // so that every target name the folder takes can be written. `mode` is
    // the mode asked of the open.
    int create(mode_t mode) {
        static std::atomic<unsigned> serial{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = ".kestrune_frame_writer-" + std::to_string(::getpid()) +
                                          "-" + std::to_string(serial++) + ".partial";
            fd_ = ::openat(folderFd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           mode);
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

    // The owner, group, permissions, ACL and extended attributes of the file
    // it replaces (not those the user, the umask and the folder give), as far
    // as the user may give them and the folder hold them: a user who is not
    // root keeps at least a group of theirs, and where the ACL cannot go the
    // mode gives no one more than it gave.
    FileWrite takeAttributes(const EarlierFile& earlier) {
        struct stat own {};
        if (::fstat(fd_, &own) != 0) {
            return {errno, true, {}};
        }
        const struct stat& status = earlier.status();
        if (own.st_uid != status.st_uid || own.st_gid != status.st_gid) {
            int error = ::fchown(fd_, status.st_uid, status.st_gid) == 0 ? 0 : errno;
            if (error == EPERM && own.st_gid != status.st_gid) {
                error = ::fchown(fd_, uid_t(-1), status.st_gid) == 0 ? 0 : errno;
            }
            if (error != 0 && !cannotHold(error)) {
                return {error, true, {}};
            }
        }
        const int permissions = takePermissions(earlier, own.st_mode);
        if (permissions != 0) {
            return {permissions, true, {}};
        }
        // The ACL went with the permissions; the rest as the system's
        // attribute list (/etc/xattr.conf) says.
        AttributeCopy copy;
        if (attr_copy_fd("", earlier.fd(), "", fd_, nullptr, &copy) != 0) {
            const int error = copy.error != 0 ? copy.error : errno;
            if (!cannotHold(error)) {
                return {error, true, "its extended attributes cannot be carried over"};
            }
        }
        return {0, true, {}};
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
    // The earlier file's ACL (its mode where it has none), so that what the
    // folder's default ACL gave the new file goes too; where the folder
    // cannot hold it, the narrowest mode it comes to. `ownMode` is the new
    // file's.
    int takePermissions(const EarlierFile& earlier, mode_t ownMode) {
        acl_t acl = acl_get_fd(earlier.fd());
        if (acl == nullptr && cannotHold(errno)) {
            acl = acl_from_mode(earlier.status().st_mode);  // a folder that holds none
        }
        if (acl == nullptr) {
            return errno;
        }
        int error = acl_set_fd(fd_, acl) == 0 ? 0 : errno;
        if (cannotHold(error)) {
            const mode_t mode = narrowestMode(acl);
            error = (ownMode & 0777) == mode || ::fchmod(fd_, mode) == 0 || cannotHold(errno)
                        ? 0
                        : errno;
        }
        acl_free(acl);
        return error;
    }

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
    if (entry.openFile() || (replacing && !S_ISREG(entry.status().st_mode))) {
        return writeInPlace(bytes, entry.folder(), entry.name());
    }
    // Refused as an open for writing would refuse it, though it is not
    // written through.
    if (replacing && ::faccessat(entry.folder(), entry.name().c_str(), W_OK, AT_EACCESS) != 0) {
        return {errno, false, {}};
    }
    EarlierFile earlier;
    if (replacing) {
        const int opened = earlier.open(entry.folder(), entry.name());
        if (opened != 0) {
            return {opened, false, {}};
        }
    }
    FileBeside file(entry.folder(), entry.name());
    FileWrite result;
    // Until it has the earlier file's permissions, the new file is the user's
    // alone.
    result.error = file.create(replacing ? 0600 : 0666);
    if (result.error == EACCES) {
        result.cause = entry.folderSaid() + " does not let this user make files in it";
    }
    if (result.error != 0) {
        return result;
    }
    result.opened = true;
    if (replacing) {
        result = file.takeAttributes(earlier);
    }
    if (result.error == 0) {
        result.error = file.putInPlace(bytes);
    }
    if (result.error == EPERM && entry.othersInStickyFolder()) {
        result.cause = entry.folderSaid() + " does not let this user replace another user's file";
    }
    return result;
}

}  // namespace KestruneFrames
