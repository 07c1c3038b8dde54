#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/types.h>

// A regular file opened for reading. What the path names is looked at before
// it is opened and again once it is open (the path may have been swapped in
// between), so that a FIFO, a folder or a device is refused at once: opening a
// FIFO waits for a writer that may never come, and a device may never end.
class RegularFile {
public:
    enum class Opening {
        Opened,
        NoStatus,    // the path's status could not be read: error() says why
        NotOpened,   // it could not be opened: error() says why
        NotRegular,  // it names something else: kind() says what
    };
    enum class Reading { Read, Failed, Shorter, Longer };

    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Opening open(const std::string& path);
    // The errno of NoStatus, NotOpened and Failed.
    int error() const { return error_; }
    // After NotRegular: "a folder", "a FIFO", "a device", "a socket", or null
    // for anything else.
    const char* kind() const { return kind_; }
    // After NotRegular: "it is a FIFO, not a regular file" and the like.
    std::string refusal() const;
    // What a file of this mode is when it is no regular file ("a folder", "a
    // FIFO", "a device", "a socket", "a symbolic link"), or null.
    static const char* kindOf(mode_t mode);
    // "it is <kind>, not a regular file", or "it is not a regular file".
    static std::string refusalFor(const char* kind);
    // The size when it was opened.
    uint64_t size() const { return size_; }
    // Which file was opened, from the open descriptor: the file read, whatever
    // the path names by now.
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    // The open file's descriptor (-1 when none), owned by this object: for
    // looking at the file, not for closing it.
    int descriptor() const { return fd_; }

    // Exactly `size` bytes from the current position (Shorter when the file
    // ends before).
    Reading readExactly(void* data, size_t size);
    // Everything from the current position on, when it is at most `limit`
    // bytes (Longer otherwise: a file can grow while it is read).
    Reading readAll(std::string& bytes, uint64_t limit);
    // A stdio stream over the open file, which owns it from then on; null when
    // none can be made. Read through the stream only once it exists.
    FILE* stream();

    // The whole regular file at `path` when it holds at most `limit` bytes: a
    // larger one is refused before it is read. Refused when it cannot be
    // opened, is no regular file or is too large, Failed when a read fails;
    // `reason` then says why: the system's text, "it is a FIFO, not a regular
    // file" and the like, or "it has N bytes, more than <what> can hold (LIMIT)".
    enum class Whole { Read, Refused, Failed };
    static Whole readWhole(const std::string& path, uint64_t limit, const char* what,
                           std::string& bytes, std::string& reason);

private:
    void close();

    int fd_ = -1;
    FILE* stream_ = nullptr;
    int error_ = 0;
    const char* kind_ = nullptr;
    uint64_t size_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
