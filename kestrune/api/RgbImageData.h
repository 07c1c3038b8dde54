#pragma once

#include <cstdint>

#include "api/ZariRarErrorValue.h"
#include "core/Export.h"

namespace ZariRar {

// One colour channel of 16-bit samples: steps between pixels in samples, between
// lines in bytes.
struct KESTRUNE_API ChannelData {
    ChannelData() : data(nullptr), pixelStep(0), lineStride(0) {}
    ChannelData(unsigned short* samples, int step, int stride)
        : data(samples), pixelStep(step), lineStride(stride) {}

    void reset() { *this = ChannelData(); }
    unsigned short& pix(int row, int column) const {
        return *reinterpret_cast<unsigned short*>(reinterpret_cast<char*>(data) +
                                                  static_cast<int64_t>(row) * lineStride +
                                                  2 * static_cast<int64_t>(column) * pixelStep);
    }

    unsigned short* data;
    int pixelStep;
    int lineStride;
};

// The image a decoder returns: three channels of 16-bit samples, red, green and
// blue, in memory of its own (planar or interleaved) or in memory of the host.
class KESTRUNE_API RgbImageData {
public:
    RgbImageData();
    // A copy of an owning record owns copies of the samples; a mapping copy maps
    // the same memory.
    RgbImageData(const RgbImageData& other);
    RgbImageData& operator=(const RgbImageData& other);
    ~RgbImageData();

    int width() const { return imageWidth; }
    int height() const { return imageHeight; }

    // Three planes, each on a 64-byte boundary.
    ErrorValue allocPlanarImage(int height, int width, int extraBytesPerLine);
    // One block; `order` is "RGB" or "BGR".
    ErrorValue allocInterleavedImage(int height, int width, const char* order,
                                     int extraBytesPerLine);
    // Three host planes of `size` bytes each.
    ErrorValue map(unsigned short* red, unsigned short* green, unsigned short* blue, uint64_t size,
                   int height, int width, int extraBytesPerLine);
    // One interleaved host block of `size` bytes.
    ErrorValue map(unsigned short* data, uint64_t size, int height, int width, const char* order,
                   int extraBytesPerLine);
    // Views of the host's choosing; the host answers for their extent.
    ErrorValue map(const ChannelData& red, const ChannelData& green, const ChannelData& blue,
                   int height, int width);

    // With ownership on, the record releases `buffers` to the C heap.
    void setDataOwnership(bool owns) { ownsData = owns; }
    bool getDataOwnership() const { return ownsData; }

    // Channel c of 0 red, 1 green, 2 blue; any other c gives an empty channel.
    const ChannelData& channelData(int c) const;
    // c must be 0, 1 or 2.
    unsigned short& pix(int c, int row, int column) { return channel[c].pix(row, column); }

    bool isPlanar() const;
    bool isInterleavedRGB() const;
    bool isInterleavedBGR() const;
    // Four samples per pixel, the fourth without colour.
    bool isFourSampleRGB() const;
    bool isFourSampleBGR() const;
    void zero() {}

    // Pins the layout hosts were built against.
    friend struct ExportedLayout;

private:
    KESTRUNE_HIDDEN void reset();
    KESTRUNE_HIDDEN ErrorValue copyFrom(const RgbImageData& other);

    int imageWidth;
    int imageHeight;
    ChannelData channel[3];
    void* buffers[3];
    bool ownsData;
};

}  // namespace ZariRar
