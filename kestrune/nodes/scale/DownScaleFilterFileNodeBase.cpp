#include "nodes/scale/DownScaleFilterFileNodeBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "framework/MessageAnswer.h"

const char* const DownScaleFilterFileNodeBase::kFilterFileMessage = "setFilterFile";

namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string readFilterFileText(const std::string& path, uint64_t maxBytes) {
    // O_NONBLOCK: opening a FIFO without a writer must not wait.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        throw ErrorValue("failed to open file for reading");
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw ErrorValue("failed to open file for reading (not a regular file)");
    }
    if (static_cast<uint64_t>(status.st_size) > maxBytes) {
        throw ErrorValue("filter file has %lld bytes, more than %llu",
                         static_cast<long long>(status.st_size),
                         static_cast<unsigned long long>(maxBytes));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ErrorValue("failed to read the file");
        }
        if (got == 0) {
            break;
        }
        // The file may grow while it is read.
        if (text.size() + static_cast<size_t>(got) > maxBytes) {
            throw ErrorValue("filter file has more than %llu bytes",
                             static_cast<unsigned long long>(maxBytes));
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

DownScaleFilterFileNodeBase::DownScaleFilterFileNodeBase(const ElementIdHashedString& id)
    : mFileName(parameters, kFilterFileMessage, ""), mId(id) {
    mFileName.whenChanged([this] { mReload = true; });
}

DownScaleFilterFileNodeBase::~DownScaleFilterFileNodeBase() = default;

Node::MsgResult DownScaleFilterFileNodeBase::parseMessage(const NamedValue& message) {
    return parameters.answer(mId, message, [] {});
}

ErrorValue DownScaleFilterFileNodeBase::loadFilterFile() {
    mFilterSet.reset();
    try {
        const std::string text = readFilterFileText(mFileName, kMaxFileBytes);
        ErrorValue read = mFilterSet.readFromXml(text);
        if (read.isError()) {
            throw read.addMessage("failed to read filter from XML");
        }
        return ErrorValue();
    } catch (ErrorValue& failure) {
        return failure.addMessage("failed to read filter set from '%s'", mFileName.get().c_str());
    } catch (const std::bad_alloc&) {
        ErrorValue failure("out of memory");
        return failure.addMessage("failed to read filter set from '%s'", mFileName.get().c_str());
    }
}
