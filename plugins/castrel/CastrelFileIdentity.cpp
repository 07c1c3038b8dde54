#include "castrel/CastrelFileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool identity_from(int directory, const char* path, int flags, FileIdentity& identity,
                   FileStamp* stamp = nullptr) {
    constexpr unsigned needed = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME;
    struct statx status {};
    if (statx(directory, path, flags, needed | STATX_BTIME, &status) != 0 ||
        (status.stx_mask & needed) != needed || !S_ISREG(status.stx_mode)) {
        return false;
    }
    if (stamp) {
        stamp->size = int64_t(status.stx_size);
        stamp->modified_seconds = status.stx_mtime.tv_sec;
        stamp->modified_nanoseconds = status.stx_mtime.tv_nsec;
    }
    identity.device = (uint64_t(status.stx_dev_major) << 32) | status.stx_dev_minor;
    identity.inode = status.stx_ino;
    identity.has_birth = (status.stx_mask & STATX_BTIME) != 0;
    identity.birth_seconds = status.stx_btime.tv_sec;
    identity.birth_nanoseconds = status.stx_btime.tv_nsec;
    return true;
}

}  // namespace

bool regular_file_identity(const std::string& path, FileIdentity& identity) {
    return !path.empty() && identity_from(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, identity);
}

bool regular_file_identity(int descriptor, FileIdentity& identity) {
    return descriptor >= 0 && identity_from(descriptor, "", AT_EMPTY_PATH, identity);
}

bool regular_file_status(const std::string& path, FileIdentity& identity, FileStamp& stamp) {
    return !path.empty() &&
           identity_from(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, identity, &stamp);
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode &&
           (!a.has_birth || !b.has_birth ||
            (a.birth_seconds == b.birth_seconds && a.birth_nanoseconds == b.birth_nanoseconds));
}

bool same_stamp(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modified_seconds == b.modified_seconds &&
           a.modified_nanoseconds == b.modified_nanoseconds;
}

bool folder_key(const std::string& directory, FolderKey& key) {
    struct stat status {};
    if (directory.empty() || stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    key = FolderKey(status.st_dev, status.st_ino);
    return true;
}
