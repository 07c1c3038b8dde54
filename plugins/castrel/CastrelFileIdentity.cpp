#include "castrel/CastrelFileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool identity_from(int directory, const char* path, int flags, FileIdentity& identity) {
    struct statx status {};
    if (statx(directory, path, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &status) != 0 ||
        (status.stx_mask & (STATX_TYPE | STATX_INO)) != (STATX_TYPE | STATX_INO) ||
        !S_ISREG(status.stx_mode)) {
        return false;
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

bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode &&
           (!a.has_birth || !b.has_birth ||
            (a.birth_seconds == b.birth_seconds && a.birth_nanoseconds == b.birth_nanoseconds));
}
