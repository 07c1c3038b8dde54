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

    int descriptor() const { return fd_; }
    // The longest file name the folder takes, in bytes.
    size_t nameLimit() const;
    std::string pathOf(const std::string& name) const { return pathInFolder(path_, name); }
    // 0 and the file's identity, or the errno of the look-up (ENOENT: nothing
    // is there).
    int identify(const std::string& name, FileIdentity& identity) const;

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace KestruneDecode
