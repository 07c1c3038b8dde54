#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The frames kestrune_decode reads: regular files only, read whole.
namespace KestruneDecode {

// Which file a path names, to tell whether two paths name one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// False when nothing exists at the path (a dangling link included).
bool identify(const std::string& path, FileIdentity& identity);

// The whole of a regular file. Anything else (a FIFO, a folder, a device) is
// refused without waiting for it; false with the reason in `error`.
bool readFrameFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

}  // namespace KestruneDecode
