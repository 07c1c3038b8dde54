/*
 * Reads the identity of files and folders with statx: device and inode, plus the birth time where
 * the file system reports one, and for regular files also size and modification time. status_of
 * asks for the needed fields plus the birth time and fails when a needed one is missing.
 * identity_from and the folder functions check the file type, and identity_of copies the result
 * into the caller's record. same_file, same_stamp and the FolderKey operators compare those
 * records.
 */
#include "castrel/CastrelFileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <tuple>

namespace {

// The type tells regular files, folders and links apart; the inode is the identity itself.
constexpr unsigned identity_fields = STATX_TYPE | STATX_INO;

void identity_of(const struct statx& status, FileIdentity& identity) {
    // Major and minor become one number: major 8 and minor 1 give 0x800000001.
    identity.device = (uint64_t(status.stx_dev_major) << 32) | status.stx_dev_minor;
    identity.inode = status.stx_ino;
    // Without a birth time both fields stay 0, and same_file leaves them out.
    identity.has_birth = (status.stx_mask & STATX_BTIME) != 0;
    identity.birth_seconds = identity.has_birth ? status.stx_btime.tv_sec : 0;
    identity.birth_nanoseconds = identity.has_birth ? status.stx_btime.tv_nsec : 0;
}

// The status of what directory and path name with the fields needed, and the birth time where the
// file system gives one; else errno.
int status_of(int directory, const char* path, int flags, unsigned needed, struct statx& status) {
    if (statx(directory, path, flags, needed | STATX_BTIME, &status) != 0) {
        return errno;
    }
    // The birth time is requested but optional; a missing needed field counts as EINVAL.
    return (status.stx_mask & needed) == needed ? 0 : EINVAL;
}

bool identity_from(int directory, const char* path, int flags, FileIdentity& identity,
                   FileStamp* stamp = nullptr) {
    // Size and modification time are required on every call, whether or not a stamp is wanted.
    constexpr unsigned needed = identity_fields | STATX_SIZE | STATX_MTIME;
    struct statx status {};
    if (status_of(directory, path, flags, needed, status) != 0 || !S_ISREG(status.stx_mode)) {
        return false;
    }
    if (stamp) {
        stamp->size = int64_t(status.stx_size);
        stamp->modified_seconds = status.stx_mtime.tv_sec;
        stamp->modified_nanoseconds = status.stx_mtime.tv_nsec;
    }
    identity_of(status, identity);
    return true;
}

auto fields_of(const FolderKey& key) {
    // std::tie compares member by member in this order for both == and <. Unlike same_file, it
    // compares has_birth too, so a key with a birth time never equals one without.
    return std::tie(key.device, key.inode, key.has_birth, key.birth_seconds, key.birth_nanoseconds);
}

}  // namespace

bool regular_file_identity(const std::string& path, FileIdentity& identity) {
    return !path.empty() && identity_from(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, identity);
}

bool regular_file_identity(int descriptor, FileIdentity& identity) {
    // AT_EMPTY_PATH with an empty path looks at the open file itself.
    return descriptor >= 0 && identity_from(descriptor, "", AT_EMPTY_PATH, identity);
}

bool regular_file_status(const std::string& path, FileIdentity& identity, FileStamp& stamp) {
    return !path.empty() &&
           identity_from(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, identity, &stamp);
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
    // The birth time counts only when both sides have one.
    return a.device == b.device && a.inode == b.inode &&
           (!a.has_birth || !b.has_birth ||
            (a.birth_seconds == b.birth_seconds && a.birth_nanoseconds == b.birth_nanoseconds));
}

bool same_stamp(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modified_seconds == b.modified_seconds &&
           a.modified_nanoseconds == b.modified_nanoseconds;
}

bool operator==(const FolderKey& a, const FolderKey& b) {
    return fields_of(a) == fields_of(b);
}

bool operator!=(const FolderKey& a, const FolderKey& b) {
    return !(a == b);
}

bool operator<(const FolderKey& a, const FolderKey& b) {
    return fields_of(a) < fields_of(b);
}

bool folder_key(const std::string& directory, FolderKey& key) {
    struct statx status {};
    if (directory.empty() ||
        status_of(AT_FDCWD, directory.c_str(), 0, identity_fields, status) != 0 ||
        !S_ISDIR(status.stx_mode)) {
        return false;
    }
    identity_of(status, key);
    return true;
}

int folder_named(const std::string& path, FolderKey& key, bool& link) {
    link = false;
    struct statx status {};
    const int error = path.empty() ? ENOENT
                                   : status_of(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                                               identity_fields, status);
    if (error != 0) {
        return error;
    }
    // A link gives 0 with link set, and key is filled from the link's own device and inode, not
    // its target's.
    link = S_ISLNK(status.stx_mode);
    if (!link && !S_ISDIR(status.stx_mode)) {
        return ENOTDIR;
    }
    identity_of(status, key);
    return 0;
}
