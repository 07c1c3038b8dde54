/*
 * Converts packed Cb Y Cr Y pictures into separate Y, Cb and Cr planes. configure must run first:
 * it checks the size, picks one of four layouts from the sample bits and target pixel format, and
 * for 8-bit 4:2:2 builds a libswscale context. unpack then dispatches on that layout. The 10-bit,
 * 4:1:1 and 4:2:0 paths walk the packed lines by hand and write into each destination plane
 * through its own line size.
 */
#include "amt-toolkit/FrameUnpacker.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "video-packing/VideoPacking.h"

namespace amt {

namespace {

// Rounded mean, so halves round up: average(10, 13) = (10 + 13 + 1) >> 1 = 12. The sum is done in
// int, so 255 + 255 + 1 cannot overflow.
inline uint8_t average(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((a + b + 1) >> 1);
}

// Start of row `row` in one plane, stepped by that plane's line size, which may be wider than the
// visible samples. The size_t product keeps large pictures from overflowing int.
template <typename Sample>
inline Sample* line(const PlanarPicture& picture, int plane, int row) {
    return reinterpret_cast<Sample*>(picture.planes[plane] +
                                     size_t(row) * size_t(picture.lineBytes[plane]));
}

}  // namespace

void FrameUnpacker::ScalerDeleter::operator()(SwsContext* context) const {
    sws_freeContext(context);
}

FrameUnpacker::FrameUnpacker() = default;
FrameUnpacker::~FrameUnpacker() = default;

ToolkitStatus FrameUnpacker::configure(int width, int height, int componentBits, bool interlaced,
                                       AVPixelFormat target) {
    // Every member is reset before the checks, so a failed call leaves layout None, and a later
    // unpack then writes nothing.
    width_ = width;
    height_ = height;
    interlaced_ = interlaced;
    scaler_.reset();
    layout_ = Layout::None;
    if (width <= 0 || height <= 0 || width % 4 != 0 || height % 4 != 0) {
        return ToolkitStatus::failure(kBadArgument, "cannot unpack a %dx%d picture", width, height);
    }
    // 10-bit 4:2:2 is unpacked by hand into 16-bit words, so no scaler is made for it.
    if (componentBits == 10 && target == AV_PIX_FMT_YUV422P10LE) {
        layout_ = Layout::Planar422Words;
    } else if (componentBits == 8 && target == AV_PIX_FMT_YUV422P) {
        // A plain reorder: the library's packed-to-planar path does it exactly.
        scaler_.reset(sws_getContext(width, height, AV_PIX_FMT_UYVY422, width, height,
                                     AV_PIX_FMT_YUV422P, SWS_POINT, nullptr, nullptr, nullptr));
        // sws_getContext returns null when it cannot build the converter, and no layout is set in
        // that case.
        if (!scaler_) {
            return ToolkitStatus::failure(kEncoderError, "no 4:2:2 converter for %dx%d", width,
                                          height);
        }
        layout_ = Layout::Planar422;
    } else if (componentBits == 8 && target == AV_PIX_FMT_YUV411P) {
        layout_ = Layout::Planar411;
    } else if (componentBits == 8 && target == AV_PIX_FMT_YUV420P) {
        layout_ = Layout::Planar420;
    } else {
        // Any other pairing of bits and target is refused here, including 10-bit samples for any
        // 8-bit target.
        return ToolkitStatus::failure(kBadArgument, "cannot unpack %d-bit samples to %s",
                                      componentBits, av_get_pix_fmt_name(target));
    }
    return ToolkitStatus();
}

// Layout None writes nothing, which covers an unconfigured unpacker and one whose configure
// failed.
void FrameUnpacker::unpack(const uint8_t* picture, const PlanarPicture& destination) const {
    switch (layout_) {
        case Layout::Planar422:
            unpack422(picture, destination);
            break;
        case Layout::Planar422Words:
            unpack422Words(picture, destination);
            break;
        case Layout::Planar411:
            unpack411(picture, destination);
            break;
        case Layout::Planar420:
            unpack420(picture, destination);
            break;
        case Layout::None:
            break;
    }
}

void FrameUnpacker::unpack422(const uint8_t* picture, const PlanarPicture& destination) const {
    const uint8_t* source[1] = {picture};
    // At 8 bits, packed 4:2:2 takes two bytes per pixel (720 wide gives 1440 bytes), with the
    // lines back to back and no gaps between them.
    const int sourceBytes[1] = {2 * width_};
    sws_scale(scaler_.get(), source, sourceBytes, 0, height_, destination.planes,
              destination.lineBytes);
}

void FrameUnpacker::unpack422Words(const uint8_t* picture, const PlanarPicture& destination) const {
    using video_packing::load10;
    // The inner loop steps 8 bytes per pixel pair and reads four 2-byte words, in the order Cb, Y,
    // Cr, Y, each through load10.
    const size_t lineBytes = video_packing::bytesPerPixel(10) * size_t(width_);
    for (int row = 0; row < height_; ++row) {
        const uint8_t* packed = picture + size_t(row) * lineBytes;
        uint16_t* y = line<uint16_t>(destination, 0, row);
        uint16_t* cb = line<uint16_t>(destination, 1, row);
        uint16_t* cr = line<uint16_t>(destination, 2, row);
        for (int pair = 0; pair < width_ / 2; ++pair, packed += 8) {
            cb[pair] = load10(packed);
            y[2 * pair] = load10(packed + 2);
            cr[pair] = load10(packed + 4);
            y[2 * pair + 1] = load10(packed + 6);
        }
    }
}

void FrameUnpacker::unpack411(const uint8_t* picture, const PlanarPicture& destination) const {
    const size_t lineBytes = 2 * size_t(width_);
    for (int row = 0; row < height_; ++row) {
        const uint8_t* packed = picture + size_t(row) * lineBytes;
        uint8_t* y = line<uint8_t>(destination, 0, row);
        uint8_t* cb = line<uint8_t>(destination, 1, row);
        uint8_t* cr = line<uint8_t>(destination, 2, row);
        // Each 4:1:1 chroma sample covers two 4:2:2 ones.
        for (int quad = 0; quad < width_ / 4; ++quad, packed += 8) {
            // Eight bytes carry four pixels as Cb Y Cr Y Cb Y Cr Y. The Cb bytes 0 and 4 merge
            // into one sample, as do the Cr bytes 2 and 6, and all four Y bytes are copied.
            cb[quad] = average(packed[0], packed[4]);
            y[4 * quad] = packed[1];
            cr[quad] = average(packed[2], packed[6]);
            y[4 * quad + 1] = packed[3];
            y[4 * quad + 2] = packed[5];
            y[4 * quad + 3] = packed[7];
        }
    }
}

void FrameUnpacker::unpack420(const uint8_t* picture, const PlanarPicture& destination) const {
    const size_t lineBytes = 2 * size_t(width_);
    const int chromaWidth = width_ / 2;
    // The first pass copies luma from every line, taking bytes 1 and 3 of each 4-byte pixel pair.
    // Chroma is built afterwards at half height.
    for (int row = 0; row < height_; ++row) {
        const uint8_t* packed = picture + size_t(row) * lineBytes;
        uint8_t* y = line<uint8_t>(destination, 0, row);
        for (int pair = 0; pair < chromaWidth; ++pair) {
            y[2 * pair] = packed[4 * pair + 1];
            y[2 * pair + 1] = packed[4 * pair + 3];
        }
    }
    // Interlaced chroma lines alternate between the fields, so each averages
    // two lines of its own field: chroma line r of field f = r % 2 comes from
    // lines 4 (r / 2) + f and the same + 2; progressive ones from 2r and 2r + 1.
    for (int row = 0; row < height_ / 2; ++row) {
        const int first = interlaced_ ? 4 * (row / 2) + row % 2 : 2 * row;
        const int second = interlaced_ ? first + 2 : first + 1;
        const uint8_t* upper = picture + size_t(first) * lineBytes;
        const uint8_t* lower = picture + size_t(second) * lineBytes;
        uint8_t* cb = line<uint8_t>(destination, 1, row);
        uint8_t* cr = line<uint8_t>(destination, 2, row);
        for (int pair = 0; pair < chromaWidth; ++pair) {
            // Cb sits at byte 0 and Cr at byte 2 of each 4-byte pair, so one pair yields one
            // sample of each.
            cb[pair] = average(upper[4 * pair], lower[4 * pair]);
            cr[pair] = average(upper[4 * pair + 2], lower[4 * pair + 2]);
        }
    }
}

}  // namespace amt
