#pragma once

#include <cstdint>

#include "amt-toolkit/FrameUnpacker.h"
#include "amt-toolkit/MediaDescription.h"
#include "amt-toolkit/VideoCodecSettings.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

namespace amt {

class PacketSink;

// Encodes packed frames as DNxHD or DV with the library's own threads and
// hands the coded packets to a sink.
class VideoEncoder {
public:
    VideoEncoder() = default;
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    ToolkitStatus open(const MediaDescription& description, const VideoCodecSettings& settings);
    // Stream parameters of the coded video, for the writer.
    ToolkitStatus parameters(AVCodecParameters& parameters) const;
    AVRational timeBase() const;

    // One picture (pad lines already skipped).
    ToolkitStatus encode(const uint8_t* picture, PacketSink& sink);
    // Drains the frames still inside the encoder.
    ToolkitStatus flush(PacketSink& sink);

private:
    ToolkitStatus send(const AVFrame* frame, PacketSink& sink);
    ToolkitStatus failure(const char* what, int error) const;

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    FrameUnpacker unpacker_;
    bool interlaced_ = false;
    bool topFieldFirst_ = false;
    int64_t framesSent_ = 0;
};

}  // namespace amt
