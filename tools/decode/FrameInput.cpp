/*
 * Identifies files by device, inode, size and times, and reads regular files whole. statx is
 * preferred, and fstatat serves as the fallback. identify and identifyOpen capture an identity
 * either by path relative to a folder descriptor or from an open descriptor. sameFile and sameLook
 * then compare identities captured at different moments. readFrameFile opens the file through
 * RegularFile and takes the identity of the open descriptor rather than the path. It sizes the
 * buffer from the file size and reads exactly that many bytes.
 */
#include "FrameInput.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/RegularFile.h"

namespace KestruneDecode {

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

timespec timeOf(const statx_timestamp& stamp) {
    timespec time{};
    time.tv_sec = stamp.tv_sec;
    time.tv_nsec = stamp.tv_nsec;
    return time;
}

// `flags` as statx takes them; a system without statx (or a filter that
// forbids it) gives no birth time.
int statIdentity(int folder, const char* path, int flags, FileIdentity& identity) {
    struct statx status {};
    // STATX_BTIME is only requested. stx_mask tells whether the filesystem actually supplied it.
    if (::statx(folder, path, flags, STATX_BASIC_STATS | STATX_BTIME, &status) == 0) {
        identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
        identity.inode = status.stx_ino;
        identity.size = status.stx_size;
        identity.modified = timeOf(status.stx_mtime);
        identity.bornKnown = (status.stx_mask & STATX_BTIME) != 0;
        identity.born = identity.bornKnown ? timeOf(status.stx_btime) : timespec{};
        return 0;
    }
    // Only ENOSYS or EPERM falls back to fstatat; any other errno, such as ENOENT, is returned at
    // once.
    if (errno != ENOSYS && errno != EPERM) {
        return errno;
    }
    struct stat plain {};
    if (::fstatat(folder, path, &plain, flags) != 0) {
        return errno;
    }
    identity.device = plain.st_dev;
    identity.inode = plain.st_ino;
    identity.size = static_cast<uint64_t>(plain.st_size);
    identity.modified = plain.st_mtim;
    // The fallback has no birth time, so comparisons with this identity use the modification time
    // instead.
    identity.bornKnown = false;
    identity.born = timespec{};
    return 0;
}

}  // namespace

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    // Birth time is used only when both sides have it, since a fallback identity leaves it zero.
    return a.device == b.device && a.inode == b.inode &&
           (a.bornKnown && b.bornKnown ? sameTime(a.born, b.born)
                                       : sameTime(a.modified, b.modified));
}

bool sameLook(const FileIdentity& a, const FileIdentity& b) {
    // The inode is not compared. A birth time missing on either side counts as matching.
    return a.device == b.device && a.size == b.size && sameTime(a.modified, b.modified) &&
           (!a.bornKnown || !b.bornKnown || sameTime(a.born, b.born));
}

int identify(const std::string& path, FileIdentity& identity, int folder) {
    return statIdentity(folder, path.c_str(), 0, identity);
}

int identifyOpen(int fd, FileIdentity& identity) {
    // AT_EMPTY_PATH with an empty path describes fd itself, so the identity belongs to the file
    // actually open even if its path now names another file.
    return statIdentity(fd, "", AT_EMPTY_PATH, identity);
}

bool readFrameFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error,
                   FileIdentity* opened) {
    RegularFile file;
    switch (file.open(path)) {
        case RegularFile::Opening::Opened:
            if (opened != nullptr) {
                // The identity is taken from the open descriptor, not by looking the path up
                // again.
                const int failed = identifyOpen(file.descriptor(), *opened);
                if (failed != 0) {
                    error = std::string("cannot read: ") + std::strerror(failed);
                    return false;
                }
            }
            break;
        case RegularFile::Opening::NotRegular:
            error = file.kind() != nullptr ? std::string("is ") + file.kind() + ", not a frame file"
                                           : std::string("is not a regular file");
            return false;
        default:
            error = std::string("cannot open: ") + std::strerror(file.error());
            return false;
    }
    try {
        // Only file.size() bytes, as found when the file was opened, are requested.
        bytes.assign(static_cast<size_t>(file.size()), 0);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read " + std::to_string(file.size()) + " bytes";
        return false;
    }
    switch (file.readExactly(bytes.data(), bytes.size())) {
        case RegularFile::Reading::Read:
            return true;
        case RegularFile::Reading::Failed:
            error = std::string("cannot read: ") + std::strerror(file.error());
            return false;
        // This case is reached when the file ended before file.size() bytes could be read.
        default:
            error = "cannot read: the file became shorter while it was read";
            return false;
    }
}

}  // namespace KestruneDecode
