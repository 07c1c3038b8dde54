#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The frames kestrune_decode reads: regular files only, read whole.
namespace KestruneDecode {

// Which file a path names, to tell whether two paths name one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    timespec modified{};
    // Where the system records when the file was made.
    bool bornKnown = false;
    timespec born{};
};

// One file, as far as it can be told: the same inode number with the same
// birth time, or where either has none, the same modification time. A number
// alone is not enough, since a deleted file's number is given to new ones.
bool sameFile(const FileIdentity& a, const FileIdentity& b);
// Whether two files look alike apart from their inode numbers: device, size,
// modification time and birth time (where both have one). For a folder whose
// inode numbers tell no spellings of a name apart.
bool sameLook(const FileIdentity& a, const FileIdentity& b);

// 0 and the identity of the file at `path` (relative to `folder`), or the
// errno of the look-up: ENOENT or ENOTDIR when nothing is there, a dangling
// link included.
int identify(const std::string& path, FileIdentity& identity, int folder = AT_FDCWD);
// 0 and the identity of the open file `fd`, or the errno of the look-up.
int identifyOpen(int fd, FileIdentity& identity);

// The whole of a regular file. Anything else (a FIFO, a folder, a device) is
// refused without waiting for it; false with the reason in `error`. Once it is
// open, `opened` (when given) gets the identity of the file read, which the
// path may no longer name.
bool readFrameFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error,
                   FileIdentity* opened = nullptr);

}  // namespace KestruneDecode
