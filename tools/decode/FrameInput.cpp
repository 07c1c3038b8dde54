#include "FrameInput.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/RegularFile.h"

namespace KestruneDecode {

int identify(const std::string& path, FileIdentity& identity, int folder) {
    struct stat status {};
    if (::fstatat(folder, path.c_str(), &status, 0) != 0) {
        return errno;
    }
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return 0;
}

bool readFrameFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error,
                   FileIdentity* opened) {
    RegularFile file;
    switch (file.open(path)) {
        case RegularFile::Opening::Opened:
            if (opened != nullptr) {
                opened->device = file.device();
                opened->inode = file.inode();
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
        default:
            error = "cannot read: the file became shorter while it was read";
            return false;
    }
}

}  // namespace KestruneDecode
