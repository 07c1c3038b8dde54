#pragma once

#include <cstdint>
#include <string>

// What tells one file from another: its device and inode and, where the file system keeps it,
// its birth time, which a later file given the same inode does not share.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool has_birth = false;
    int64_t birth_seconds = 0;
    uint32_t birth_nanoseconds = 0;
};

// The identity of the regular file a path names itself (a link is not followed); false for
// anything else.
bool regular_file_identity(const std::string& path, FileIdentity& identity);
// The same for an open file.
bool regular_file_identity(int descriptor, FileIdentity& identity);
bool same_file(const FileIdentity& a, const FileIdentity& b);
