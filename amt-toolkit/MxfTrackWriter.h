#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

#include "amt-toolkit/ToolkitStatus.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace amt {

// The library's text for one of its error codes.
std::string errorReason(int error);

// Metadata every file of one toolkit file carries.
struct MxfMetadata {
    std::string timecode;  // start timecode
    std::string reelName;  // tape name in UTF-8; empty for none
    std::string clipName;  // the name of the clip's folder, as it stands
    AVRational editRate{0, 1};
};

// Where coded packets go.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual ToolkitStatus write(AVPacket& packet) = 0;
};

// One OP-Atom MXF file with a single stream (a video track or one mono
// audio track). It is written under a temporary name beside its final one
// and takes the final name only in commit(), never replacing a file there:
// an unfinished file never shows under the final name, and no file the
// writer did not create is truncated, replaced or removed.
class MxfTrackWriter : public PacketSink {
public:
    MxfTrackWriter() = default;
    ~MxfTrackWriter() override;
    MxfTrackWriter(const MxfTrackWriter&) = delete;
    MxfTrackWriter& operator=(const MxfTrackWriter&) = delete;

    // Creates the temporary file. `timeBase` is the time base of the packets
    // to write.
    ToolkitStatus open(const std::string& path, const AVCodecParameters& parameters,
                       AVRational timeBase, const MxfMetadata& metadata);
    ToolkitStatus write(AVPacket& packet) override;
    // Writes the footer and closes the file, its data on disk; an empty
    // stream is a failure.
    ToolkitStatus finish();
    // Gives the finished file its final name; fails when a file has that
    // name already.
    ToolkitStatus commit();
    // Closes without finishing and removes the file this writer made, under
    // whichever name it has; true when there was one.
    bool discard();

    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporaryPath_; }
    int64_t packetsWritten() const { return packets_; }

    // What the temporary name adds to the final one.
    static constexpr const char* kTemporaryMark = ".partial-";

private:
    ToolkitStatus failure(const char* what, int error) const;
    ToolkitStatus createTemporaryFile();
    ToolkitStatus closeFile();
    void closeContext();
    static int writeToFile(void* writer, uint8_t* data, int size);
    static int64_t seekInFile(void* writer, int64_t offset, int whence);

    std::string path_;
    std::string temporaryPath_;
    AVFormatContext* context_ = nullptr;
    AVIOContext* io_ = nullptr;
    int fd_ = -1;
    AVRational timeBase_{0, 1};
    // An audio track holds exactly the samples written to it.
    bool storesChunksAsGiven_ = false;
    bool fileCreated_ = false;
    bool committed_ = false;
    int64_t packets_ = 0;
};

}  // namespace amt
