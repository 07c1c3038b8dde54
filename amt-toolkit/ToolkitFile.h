#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "amt-toolkit/MediaDescription.h"
#include "amt-toolkit/MxfTrackWriter.h"
#include "amt-toolkit/VideoCodecSettings.h"

namespace amt {

class VideoEncoder;

// One toolkit file: the media of one clip written into an output directory
// as OP-Atom MXF files, <base>V01.mxf for the video track and <base>A01.mxf,
// <base>A02.mxf ... for the mono audio tracks, <base> being the directory's
// own name. The files are written under temporary names and take their final
// names together when the clip closes; a clip whose final names are taken is
// refused. A failure removes every file of the clip (and the directory when
// it was made here), and never a file the clip did not make.
class ToolkitFile {
public:
    static constexpr int32_t kVideoKind = 0;
    static constexpr int32_t kAudioKind = 1;

    // Reads both descriptions and makes the directory; a failure leaves
    // nothing on disk. Refused when a final name of the clip exists.
    static ToolkitStatus create(const char* directory, const char* compressed,
                                const char* uncompressed, std::unique_ptr<ToolkitFile>& file);
    ~ToolkitFile();
    ToolkitFile(const ToolkitFile&) = delete;
    ToolkitFile& operator=(const ToolkitFile&) = delete;

    // Kind 0 with index 0: the video track; kind 1 with index 1 to N: audio track N.
    ToolkitStatus createTrack(int32_t kind, int32_t index);
    // Track 0: one video sample, pad lines included; track i: a chunk of
    // audio track i.
    ToolkitStatus writeSample(int32_t track, const void* data, int64_t bytes);
    // Flushes and finishes every file and gives each its final name; a
    // failure, a clip without samples or one that failed before leaves
    // nothing of the clip on disk and says so.
    ToolkitStatus close();

    const MediaDescription& description() const { return description_; }
    std::string trackPath(int32_t track) const;

private:
    ToolkitFile() = default;
    ToolkitStatus createVideoTrack();
    ToolkitStatus createAudioTrack(int32_t index);
    ToolkitStatus writeVideo(const uint8_t* data, int64_t bytes);
    ToolkitStatus writeAudio(int32_t track, const uint8_t* data, int64_t bytes);
    // Removes every file of the clip and says so in the text.
    ToolkitStatus discardAfter(const ToolkitStatus& failure);
    // True when there were files to remove.
    bool discardFiles();

    std::string directory_;
    std::string baseName_;
    bool directoryCreated_ = false;
    MediaDescription description_;
    VideoCodecSettings settings_;
    MxfMetadata metadata_;
    std::unique_ptr<VideoEncoder> videoEncoder_;
    std::unique_ptr<MxfTrackWriter> video_;
    std::vector<std::unique_ptr<MxfTrackWriter>> audio_;  // audio track i at i - 1
    std::vector<int64_t> audioSamples_;
    bool writing_ = false;
    bool failed_ = false;
    bool closed_ = false;
};

}  // namespace amt
