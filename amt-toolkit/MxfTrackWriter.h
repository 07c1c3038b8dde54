#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

#include "amt-toolkit/ToolkitStatus.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;

namespace amt {

// The library's text for one of its error codes.
std::string errorReason(int error);

// Metadata every file of one toolkit file carries.
struct MxfMetadata {
    std::string timecode;  // start timecode
    std::string reelName;  // tape name in UTF-8; empty for none
    AVRational editRate{0, 1};
};

// Where coded packets go.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual ToolkitStatus write(AVPacket& packet) = 0;
};

// One OP-Atom MXF file with a single stream (a video track or one mono
// audio track).
class MxfTrackWriter : public PacketSink {
public:
    MxfTrackWriter() = default;
    ~MxfTrackWriter() override;
    MxfTrackWriter(const MxfTrackWriter&) = delete;
    MxfTrackWriter& operator=(const MxfTrackWriter&) = delete;

    // Creates the file. `timeBase` is the time base of the packets to write.
    ToolkitStatus open(const std::string& path, const AVCodecParameters& parameters,
                       AVRational timeBase, const MxfMetadata& metadata);
    ToolkitStatus write(AVPacket& packet) override;
    // Writes the footer and closes the file; an empty stream is a failure.
    ToolkitStatus finish();
    // Closes without finishing and removes the file when it was created;
    // true when there was a file to remove.
    bool discard();

    const std::string& path() const { return path_; }
    int64_t packetsWritten() const { return packets_; }

private:
    ToolkitStatus failure(const char* what, int error) const;
    void closeContext();

    std::string path_;
    AVFormatContext* context_ = nullptr;
    AVRational timeBase_{0, 1};
    bool fileCreated_ = false;
    int64_t packets_ = 0;
};

}  // namespace amt
