#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "amt-toolkit/ToolkitStatus.h"

struct SwsContext;

namespace amt {

// Destination planes (Y, Cb, Cr) with their line sizes in bytes.
struct PlanarPicture {
    uint8_t* planes[3] = {};
    int lineBytes[3] = {};
};

// Turns packed Cb Y Cr Y pictures (video-packing/VideoPacking.h, pad lines
// already skipped) into the planar layout an encoder takes: 4:2:2 at 8 or
// 10 bits, 4:1:1, or 4:2:0 with chroma taken per field when interlaced.
class FrameUnpacker {
public:
    FrameUnpacker();
    ~FrameUnpacker();
    FrameUnpacker(const FrameUnpacker&) = delete;
    FrameUnpacker& operator=(const FrameUnpacker&) = delete;

    ToolkitStatus configure(int width, int height, int componentBits, bool interlaced,
                            AVPixelFormat target);
    void unpack(const uint8_t* picture, const PlanarPicture& destination) const;

private:
    enum class Layout { None, Planar422, Planar422Words, Planar411, Planar420 };

    void unpack422(const uint8_t* picture, const PlanarPicture& destination) const;
    void unpack422Words(const uint8_t* picture, const PlanarPicture& destination) const;
    void unpack411(const uint8_t* picture, const PlanarPicture& destination) const;
    void unpack420(const uint8_t* picture, const PlanarPicture& destination) const;

    struct ScalerDeleter {
        void operator()(SwsContext* context) const;
    };

    int width_ = 0;
    int height_ = 0;
    bool interlaced_ = false;
    Layout layout_ = Layout::None;
    std::unique_ptr<SwsContext, ScalerDeleter> scaler_;
};

}  // namespace amt
