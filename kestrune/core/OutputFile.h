#pragma once

#include <memory>
#include <ostream>
#include <string>

// A regular file opened for writing from its start: created when the name is
// free, emptied when a regular file has it, so that writing to the same name
// again works. A symbolic link at the name is never followed and nothing
// waits: a link, a FIFO, a device or a folder there is refused, so the bytes
// can neither land in a file the link points at nor stop for a reader that
// never comes.
class OutputFile {
public:
    enum class Opening {
        Opened,
        NotOpened,   // error() says why
        NotRegular,  // the name holds something else: refusal() says what
    };

    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Opening open(const std::string& path);
    // The errno of NotOpened and of a failed write or close.
    int error() const { return error_; }
    // After NotRegular: "it is a FIFO, not a regular file" and the like.
    std::string refusal() const;
    // Why the open, a write or the close failed: refusal() or the system's text.
    std::string reason() const;

    // Buffered writing into the open file.
    std::ostream& stream() { return stream_; }
    // Writes out what the stream holds and closes the file: false (error()
    // set) when a byte did not reach it.
    bool close();

private:
    class Buffer;

    std::unique_ptr<Buffer> buffer_;
    std::ostream stream_;
    int fd_ = -1;
    int error_ = 0;
    const char* kind_ = nullptr;
    bool refused_ = false;
};
