#include "TiffOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TiffEncoding.h"

namespace KestruneDecode {

namespace {

// "." + name + suffix, with the name cut short (never inside a UTF-8
// character) where the whole would be longer than `limit`: every final name
// the folder takes gets a temporary name it takes too.
std::string temporaryName(const std::string& name, const std::string& suffix, size_t limit) {
    size_t keep = name.size();
    if (1 + keep + suffix.size() > limit) {
        keep = limit > 1 + suffix.size() ? limit - 1 - suffix.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    return "." + name.substr(0, keep) + suffix;
}

// A file beside the target that only this writer uses; removed unless it was
// renamed into place. Both are named relative to the open folder, so the
// temporary name, longer than the target's, never makes a path the system
// refuses as too long where the target's path is not.
class TemporaryFile {
public:
    TemporaryFile(const OutputFolder& folder, const std::string& target)
        : folderFd_(folder.descriptor()), nameLimit_(folder.nameLimit()), name_(target) {}
    ~TemporaryFile() {
        closeFile();
        if (!temporary_.empty()) {
            ::unlinkat(folderFd_, temporary_.c_str(), 0);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // 0 or the errno of the failure.
    int create() {
        static unsigned serial = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            // The process and the serial keep it apart from every other writer's.
            const std::string suffix =
                "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".partial";
            const std::string candidate = temporaryName(name_, suffix, nameLimit_);
            fd_ = ::openat(folderFd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           0666);
            if (fd_ >= 0) {
                temporary_ = candidate;
                return 0;
            }
            if (errno != EEXIST) {
                return errno;
            }
        }
        return EEXIST;
    }
    int fd() const { return fd_; }

    // Closes the file, keeping its identity: 0 or the errno of the failure.
    int finish(FileIdentity& identity) {
        const int error = identifyOpen(fd_, identity);
        if (error != 0) {
            closeFile();
            return error;
        }
        return closeFile() == 0 ? 0 : errno;
    }

    // Renames the finished file to the target: 0 or the errno of the failure.
    int putInPlace() {
        if (::renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0) {
            return errno;
        }
        temporary_.clear();
        return 0;
    }

private:
    int closeFile() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

    const int folderFd_;
    const size_t nameLimit_;
    const std::string name_;
    std::string temporary_;
    int fd_ = -1;
};

std::string writeFailure(const std::string& path, int error) {
    return "cannot write " + path + ": " +
           (error != kTiffLibraryFailed ? std::strerror(error) : "the TIFF library failed");
}

}  // namespace

std::string writeTiff(const OutputFolder& folder, const std::string& name,
                      const ZariRar::RgbImageData& rgb, const ReplaceCheck& check,
                      FileIdentity* written) {
    if (rgb.width() <= 0 || rgb.height() <= 0) {
        return "no image to write";
    }
    const std::string path = folder.pathOf(name);
    TemporaryFile file(folder, name);
    const int created = file.create();
    if (created != 0) {
        return writeFailure(path, created);
    }
    const int streamed = writeTiffStream(file.fd(), rgb);
    if (streamed != 0) {
        return writeFailure(path, streamed);
    }
    FileIdentity identity;
    const int finished = file.finish(identity);
    if (finished != 0) {
        return writeFailure(path, finished);
    }
    if (check) {
        const std::string refusal = check();
        if (!refusal.empty()) {
            return refusal;
        }
    }
    const int placed = file.putInPlace();
    if (placed != 0) {
        return writeFailure(path, placed);
    }
    // Some drivers give the file the time of the rename (fusefat): it is known
    // as it is now, unless the name already leads to another file.
    FileIdentity inPlace;
    if (folder.identify(name, inPlace) == 0 && inPlace.device == identity.device &&
        inPlace.inode == identity.inode) {
        identity = inPlace;
    }
    if (written != nullptr) {
        *written = identity;
    }
    return std::string();
}

}  // namespace KestruneDecode
