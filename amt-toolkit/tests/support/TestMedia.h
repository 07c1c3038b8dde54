#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ExportRows.h"

namespace amt_test {

struct Ycc {
    int y;
    int cb;
    int cr;
};

// A packed Cb Y Cr Y frame as the host hands it over (pad lines first for
// 576 and 480 lines): colour bars over the top two thirds and a luma ramp
// below that moves 8 pixels a frame.
std::vector<uint8_t> makeFrame(const ExportRow& row, int frameNumber);
// The colour makeFrame puts at (x, y), in the row's sample bits.
Ycc frameColour(const ExportRow& row, int frameNumber, int x, int y);

// Samples per frame at 48 kHz for frame f of a row's rate, as the export
// node counts them: s(f + 1) - s(f) with s(k) = floor(48000 k / fps + 0.5).
int audioSamplesOfFrame(const ExportRow& row, int frameNumber);
// A mono chunk of n samples of a tone; bits 16 or 24 (packed little-endian).
std::vector<uint8_t> makeAudioChunk(int track, int64_t firstSample, int samples, int bits);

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

}  // namespace amt_test
