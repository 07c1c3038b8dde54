#pragma once

#include <cstddef>
#include <string>

#include "FrameInput.h"

// The folder kestrune_decode writes into.
namespace KestruneDecode {

// The path of `name` in the folder that `folder` names: how the run names its
// outputs.
std::string pathInFolder(const std::string& folder, const std::string& name);

// Opened once for the run: every output is looked up and written relative to
// it, so that every name the folder takes is reached, however long the
// folder's own path, and the folder cannot change under the run.
class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // False with the reason when `path` is no folder the run can write into.
    bool open(const std::string& path, std::string& reason);

    // Whether a name spelt otherwise in the case of its letters leads to the
    // same file, and whether there each spelling gets an inode number of its
    // own (the FUSE drivers of FAT and exFAT), so that inode numbers tell no
    // names apart. Told once the folder is open; where it cannot be told, both.
    bool ignoresCase() const { return ignoresCase_; }
    bool inodePerSpelling() const { return inodePerSpelling_; }

    int descriptor() const { return fd_; }
    // The longest file name the folder takes, in bytes.
    size_t nameLimit() const;
    std::string pathOf(const std::string& name) const { return pathInFolder(path_, name); }
    // 0 and the file's identity, or the errno of the look-up (ENOENT: nothing
    // is there).
    int identify(const std::string& name, FileIdentity& identity) const;

private:
    void probeCase();

    std::string path_;
    int fd_ = -1;
    bool ignoresCase_ = true;
    bool inodePerSpelling_ = true;
};

}  // namespace KestruneDecode
