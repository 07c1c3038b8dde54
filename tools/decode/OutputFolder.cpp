/*
 * Holds the output folder open for the run as an O_PATH descriptor, after checking that it is a
 * directory the process may write into and search. It then probes once how the filesystem treats
 * letter case. Every lookup goes through identify relative to that descriptor. Both case flags
 * start true, so a probe that cannot finish leaves the more cautious answer.
 */
#include "OutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace KestruneDecode {

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool OutputFolder::open(const std::string& path, std::string& reason) {
    // O_PATH opens nothing for reading, so a FIFO at the name cannot block.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISDIR(status.st_mode)) {
        reason = "not a folder";
    } else if (::faccessat(fd, ".", W_OK | X_OK, 0) != 0) {
        reason = std::strerror(errno);
    } else {
        path_ = path;
        fd_ = fd;
        probeCase();
        return true;
    }
    // The descriptor is closed only on failure; on success fd_ owns it and the destructor closes
    // it.
    if (fd >= 0) {
        ::close(fd);
    }
    return false;
}

// By a hidden file of the run's own, made and removed at once: whether its
// name in capitals finds it, and with which inode number.
void OutputFolder::probeCase() {
    const std::string stem = ".kestrune_decode-" + std::to_string(::getpid()) + "-";
    std::string name;
    int fd = -1;
    // The pid keeps concurrent runs apart, and O_EXCL never reuses an existing file. Up to 100
    // suffixes are tried, and any error other than EEXIST gives up the probe.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = stem + std::to_string(attempt) + ".case";
        fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return;
        }
    }
    if (fd < 0) {
        return;
    }
    ::close(fd);
    std::string capitals = name;
    for (char& c : capitals) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    FileIdentity probe;
    FileIdentity spelt;
    // This resolves to the member identify, so both names are looked up relative to fd_.
    const int found = identify(name, probe);
    const int foundSpelt = identify(capitals, spelt);
    ::unlinkat(fd_, name.c_str(), 0);
    if (found != 0) {
        return;
    }
    // If the capital spelling is missing, case matters and both flags become false. If it is found
    // with another inode number, each spelling has its own number. If it is found with the same
    // one, only inodePerSpelling becomes false. Any other error leaves both flags true.
    if (foundSpelt == ENOENT) {
        ignoresCase_ = false;
        inodePerSpelling_ = false;
    } else if (foundSpelt == 0) {
        inodePerSpelling_ = !sameFile(probe, spelt);
    }
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    // For example, ("out", "a.tif") gives "out/a.tif" and ("/", "a.tif") gives "/a.tif"; an empty
    // folder gives the bare name.
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

size_t OutputFolder::nameLimit() const {
    const long limit = ::fpathconf(fd_, _PC_NAME_MAX);
    // fpathconf returns -1 when the limit is unknown or the call fails, and NAME_MAX is used then.
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

int OutputFolder::identify(const std::string& name, FileIdentity& identity) const {
    return KestruneDecode::identify(name, identity, fd_);
}

}  // namespace KestruneDecode
