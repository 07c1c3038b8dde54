#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "amt-toolkit/tests/support/TestSignals.h"

namespace amt_test {

// A fresh directory below the test temporary directory, removed with its
// contents at the end.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return path_; }
    // Names of the entries below `path()` (recursively), sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Output of a shell command; `exitCode` gets its exit status.
std::string runCommand(const std::string& command, int& exitCode);
// ffprobe's key=value lines for the first stream of a file (with -count_frames).
std::map<std::string, std::string> probeStream(const std::string& path);
// Field values of every packet, or of every decoded frame, of the first stream.
std::vector<std::string> probePackets(const std::string& path, const std::string& entry);
std::vector<std::string> probeFrames(const std::string& path, const std::string& entry);
// Format-level tags (timecode, reel name ...).
std::map<std::string, std::string> probeFormatTags(const std::string& path);
// What `ffmpeg -v error -i path -f null -` prints (empty when it decodes cleanly).
std::string decodeErrors(const std::string& path);
// The first decoded frame as raw planes of `pixelFormat`.
std::vector<uint8_t> decodeFirstFrame(const std::string& path, const std::string& pixelFormat);

// The packets of the first stream of a file as stored, read in this process (much cheaper than a
// reader process where many files are checked): their count, and with `bytes` their bytes one
// after another, for PCM audio its samples.
int64_t readStoredPackets(const std::string& path, std::vector<uint8_t>* bytes = nullptr);

}  // namespace amt_test
