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

// What a file held when it was looked at: its size and modification time. A program that writes
// the file again in place keeps its identity but not these.
struct FileStamp {
    int64_t size = 0;
    int64_t modified_seconds = 0;
    uint32_t modified_nanoseconds = 0;
};

// A folder, however a path reaches it: its device, inode and birth time as a file's identity.
// A folder made where another was removed may be given that one's inode number, but not its
// birth time, so folders are told apart by all of it.
using FolderKey = FileIdentity;
bool operator==(const FolderKey& a, const FolderKey& b);
bool operator!=(const FolderKey& a, const FolderKey& b);
bool operator<(const FolderKey& a, const FolderKey& b);

// The identity of the regular file a path names itself (a link is not followed); false for
// anything else.
bool regular_file_identity(const std::string& path, FileIdentity& identity);
// The same for an open file.
bool regular_file_identity(int descriptor, FileIdentity& identity);
// The same, with the file's stamp.
bool regular_file_status(const std::string& path, FileIdentity& identity, FileStamp& stamp);
bool same_file(const FileIdentity& a, const FileIdentity& b);
bool same_stamp(const FileStamp& a, const FileStamp& b);
// The folder a path leads to (links followed); false when it leads to none.
bool folder_key(const std::string& directory, FolderKey& key);
// What a path names itself (a link is not followed): 0, with the folder's key when it is a
// folder, or with link set when it is a link; ENOTDIR for anything else; else the system's
// reason why it cannot be looked at.
int folder_named(const std::string& path, FolderKey& key, bool& link);
