#pragma once

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include "amt-toolkit/MediaDescription.h"

namespace amt {

// How the encoder is set up for a description's media.
struct VideoCodecSettings {
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int64_t bitRate = 0;      // DNxHD only: picks the compression id
    int compressionId = 0;    // DNxHD only: the id that bit rate selects
    int dnxhdFrameBytes = 0;  // DNxHD only: bytes of each coded frame
};

// Chooses the codec, pixel format and (for DNxHD) the bit rate: the encoder
// picks a DNxHD compression id only from the raster, interlace, depth and a
// bit rate that it lists for that id, so each class maps to a listed rate.
ToolkitStatus chooseVideoCodec(const MediaDescription& description, VideoCodecSettings& settings);

}  // namespace amt
