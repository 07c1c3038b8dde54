#pragma once

#include <fcntl.h>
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

// 0 and the identity of the file at `path` (relative to `folder`), or the
// errno of the look-up: ENOENT or ENOTDIR when nothing is there, a dangling
// link included.
int identify(const std::string& path, FileIdentity& identity, int folder = AT_FDCWD);

// The whole of a regular file. Anything else (a FIFO, a folder, a device) is
// refused without waiting for it; false with the reason in `error`. Once it is
// open, `opened` (when given) gets the identity of the file read, which the
// path may no longer name.
bool readFrameFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error,
                   FileIdentity* opened = nullptr);

}  // namespace KestruneDecode
