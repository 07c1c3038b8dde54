#include "OutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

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
        return true;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return false;
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

size_t OutputFolder::nameLimit() const {
    const long limit = ::fpathconf(fd_, _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

int OutputFolder::identify(const std::string& name, FileIdentity& identity) const {
    return KestruneDecode::identify(name, identity, fd_);
}

}  // namespace KestruneDecode
