/*
 * Manages the three 16-bit channel views of an RgbImageData record and the memory behind them. The
 * allocation routes take C-heap blocks, keep them in buffers and turn ownership on. The map routes
 * point the channels at host memory, after checking its size, and leave ownership off. Every route
 * starts with reset, which frees blocks only when the record owns them, so a record can move
 * between layouts without leaking. The layout queries tell planar from interleaved by the
 * channels' pixel steps and addresses alone, not by how the memory was obtained.
 */
#include "api/RgbImageData.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace ZariRar {

namespace {

constexpr uint64_t kPlaneAlignment = 64;

// Rounds a block address up to the next multiple of 64, so 4104 becomes 4160. Each allocation adds
// 63 spare bytes so the full image still fits after the rounded start.
unsigned short* alignedStart(void* block) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    return reinterpret_cast<unsigned short*>((address + kPlaneAlignment - 1) &
                                             ~uintptr_t(kPlaneAlignment - 1));
}

// The line stride of a layout of `samplesPerPixel` samples, within 32 bits.
ErrorValue lineStrideFor(int height, int width, int extraBytesPerLine, int samplesPerPixel,
                         int& stride) {
    // Computed in 64 bits so a wide image cannot wrap: width 1920 with 3 samples and no padding
    // gives 11520 bytes.
    const int64_t wide = int64_t(extraBytesPerLine) + 2 * int64_t(samplesPerPixel) * width;
    if (height < 0 || width < 0 || extraBytesPerLine < 0 || wide > INT_MAX) {
        return ErrorValue("Invalid image size %d x %d with %d extra bytes per line", width, height,
                          extraBytesPerLine);
    }
    stride = static_cast<int>(wide);
    return ErrorValue();
}

// Bytes from a channel's first sample to the end of its last one.
uint64_t extentOf(int height, int width, int stride, int pixelStep) {
    // The last line needs only its pixels, not a whole stride: 2 rows of 4 planar pixels at stride
    // 16 need 16 + 8 = 24 bytes.
    if (height <= 0 || width <= 0) {
        return 0;
    }
    return uint64_t(height - 1) * uint64_t(stride) + 2 * uint64_t(pixelStep) * uint64_t(width);
}

ErrorValue checkMappedSize(const void* data, uint64_t size, uint64_t needed, int height,
                           int width) {
    // An image with no pixels needs no memory, so a null pointer is accepted in that case.
    if (needed == 0) {
        return ErrorValue();
    }
    if (data == nullptr) {
        return ErrorValue("No memory given to map for %d x %d pixels", width, height);
    }
    if (size < needed) {
        return ErrorValue(
            "Mapped memory of %llu bytes is too small for %d x %d pixels: %llu bytes needed",
            static_cast<unsigned long long>(size), width, height,
            static_cast<unsigned long long>(needed));
    }
    return ErrorValue();
}

// 0 for "RGB", 1 for "BGR", -1 for anything else.
int colorOrder(const char* order) {
    if (order != nullptr && std::strcmp(order, "RGB") == 0) {
        return 0;
    }
    if (order != nullptr && std::strcmp(order, "BGR") == 0) {
        return 1;
    }
    return -1;
}

// The colour order and the line stride of an interleaved record.
ErrorValue interleavedLayout(const char* order, int height, int width, int extraBytesPerLine,
                             int& bgr, int& stride) {
    bgr = colorOrder(order);
    if (bgr < 0) {
        return ErrorValue("Invalid color order %s", order != nullptr ? order : "");
    }
    return lineStrideFor(height, width, extraBytesPerLine, 3, stride);
}

// Red, green and blue samples side by side from `base`, in the colour order.
void setInterleavedChannels(ChannelData (&channel)[3], unsigned short* base, int bgr, int stride) {
    // For BGR, red sits two samples past the pixel start and blue sits at the start; green is
    // always in the middle.
    const int red = bgr ? 2 : 0;
    const int blue = bgr ? 0 : 2;
    channel[0] = ChannelData(base + red, 3, stride);
    channel[1] = ChannelData(base + 1, 3, stride);
    channel[2] = ChannelData(base + blue, 3, stride);
}

bool stepsAre(const ChannelData (&channel)[3], int step) {
    return channel[0].pixelStep == step && channel[1].pixelStep == step &&
           channel[2].pixelStep == step;
}

bool followsOn(const ChannelData& first, const ChannelData& second) {
    // True when the second channel's samples begin exactly one sample after the first's; the
    // interleaved orders are told apart this way.
    return first.data != nullptr && second.data == first.data + 1;
}

}  // namespace

RgbImageData::RgbImageData()
    : imageWidth(0), imageHeight(0), channel{}, buffers{}, ownsData(false) {}

// Delegating to the default constructor first leaves every field cleared before copyFrom calls
// reset.
RgbImageData::RgbImageData(const RgbImageData& other) : RgbImageData() {
    const ErrorValue copied = copyFrom(other);
    if (copied.isError()) {
        reset();
    }
}

RgbImageData& RgbImageData::operator=(const RgbImageData& other) {
    if (this != &other) {
        // An assignment has no result: a copy that cannot be had leaves the record empty.
        const ErrorValue copied = copyFrom(other);
        if (copied.isError()) {
            reset();
        }
    }
    return *this;
}

RgbImageData::~RgbImageData() {
    reset();
}

void RgbImageData::reset() {
    // Blocks are freed only when owned; mapped host memory is forgotten but not released.
    if (ownsData) {
        for (void*& buffer : buffers) {
            std::free(buffer);
            buffer = nullptr;
        }
    }
    imageWidth = 0;
    imageHeight = 0;
    for (ChannelData& c : channel) {
        c.reset();
    }
    for (void*& buffer : buffers) {
        buffer = nullptr;
    }
    ownsData = false;
}

ErrorValue RgbImageData::copyFrom(const RgbImageData& other) {
    reset();
    // A record that does not own its memory is copied as a view, so both records point at the same
    // host samples and neither frees them.
    if (!other.ownsData) {
        imageWidth = other.imageWidth;
        imageHeight = other.imageHeight;
        for (int c = 0; c < 3; ++c) {
            channel[c] = other.channel[c];
            buffers[c] = other.buffers[c];
        }
        return ErrorValue();
    }
    // Two records must never release the same blocks: an owner's copy owns copies.
    const int h = other.imageHeight;
    const int w = other.imageWidth;
    ErrorValue result;
    if (other.isInterleavedRGB() || other.isInterleavedBGR()) {
        result = allocInterleavedImage(h, w, other.isInterleavedRGB() ? "RGB" : "BGR",
                                       other.channel[0].lineStride - 6 * w);
    } else if (other.isPlanar() && other.channel[0].lineStride == other.channel[1].lineStride &&
               other.channel[1].lineStride == other.channel[2].lineStride) {
        result = allocPlanarImage(h, w, other.channel[0].lineStride - 2 * w);
    } else {
        // Four-sample owners, and planar owners whose strides differ, are copied into unpadded
        // planes.
        result = allocPlanarImage(h, w, 0);
    }
    if (result.isError()) {
        return result;
    }
    for (int c = 0; c < 3; ++c) {
        if (other.channel[c].data == nullptr) {
            continue;
        }
        // The copy goes sample by sample through pix, so the source layout and the new one may
        // differ in step and stride.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                channel[c].pix(y, x) = other.channel[c].pix(y, x);
            }
        }
    }
    return ErrorValue();
}

ErrorValue RgbImageData::allocPlanarImage(int height, int width, int extraBytesPerLine) {
    reset();
    int stride = 0;
    ErrorValue result = lineStrideFor(height, width, extraBytesPerLine, 1, stride);
    if (result.isError()) {
        return result;
    }
    // Ownership is set before allocating, so that reset after a failed plane frees the planes
    // already taken.
    ownsData = true;
    imageWidth = width;
    imageHeight = height;
    const uint64_t bytes = uint64_t(stride) * uint64_t(height) + kPlaneAlignment - 1;
    for (int c = 0; c < 3; ++c) {
        // The size test stops a 32-bit size_t from truncating the request.
        buffers[c] = bytes <= SIZE_MAX ? std::malloc(static_cast<size_t>(bytes)) : nullptr;
        if (buffers[c] == nullptr) {
            reset();
            return ErrorValue("Failed to allocate %llu bytes for color plane %d",
                              static_cast<unsigned long long>(bytes), c);
        }
        channel[c] = ChannelData(alignedStart(buffers[c]), 1, stride);
    }
    return result;
}

ErrorValue RgbImageData::allocInterleavedImage(int height, int width, const char* order,
                                               int extraBytesPerLine) {
    reset();
    int bgr = 0;
    int stride = 0;
    ErrorValue result = interleavedLayout(order, height, width, extraBytesPerLine, bgr, stride);
    if (result.isError()) {
        return result;
    }
    const uint64_t bytes = uint64_t(stride) * uint64_t(height) + kPlaneAlignment - 1;
    buffers[0] = bytes <= SIZE_MAX ? std::malloc(static_cast<size_t>(bytes)) : nullptr;
    // On failure nothing is owned yet, and the record stays as reset left it.
    if (buffers[0] == nullptr) {
        return ErrorValue("Failed to allocate %llu bytes for the interleaved image",
                          static_cast<unsigned long long>(bytes));
    }
    ownsData = true;
    imageWidth = width;
    imageHeight = height;
    setInterleavedChannels(channel, alignedStart(buffers[0]), bgr, stride);
    return result;
}

ErrorValue RgbImageData::map(unsigned short* red, unsigned short* green, unsigned short* blue,
                             uint64_t size, int height, int width, int extraBytesPerLine) {
    reset();
    int stride = 0;
    ErrorValue result = lineStrideFor(height, width, extraBytesPerLine, 1, stride);
    if (result.isError()) {
        return result;
    }
    const uint64_t needed = extentOf(height, width, stride, 1);
    unsigned short* const planes[3] = {red, green, blue};
    // Every plane is checked against the same size, so size is the extent of each plane, not of
    // all three together.
    for (unsigned short* plane : planes) {
        result = checkMappedSize(plane, size, needed, height, width);
        if (result.isError()) {
            return result;
        }
    }
    imageWidth = width;
    imageHeight = height;
    for (int c = 0; c < 3; ++c) {
        channel[c] = ChannelData(planes[c], 1, stride);
        // Host planes are kept in buffers even though they are not owned, so a later
        // setDataOwnership(true) makes reset free them.
        buffers[c] = planes[c];
    }
    return result;
}

ErrorValue RgbImageData::map(unsigned short* data, uint64_t size, int height, int width,
                             const char* order, int extraBytesPerLine) {
    reset();
    int bgr = 0;
    int stride = 0;
    ErrorValue result = interleavedLayout(order, height, width, extraBytesPerLine, bgr, stride);
    if (result.isError()) {
        return result;
    }
    result = checkMappedSize(data, size, extentOf(height, width, stride, 3), height, width);
    if (result.isError()) {
        return result;
    }
    imageWidth = width;
    imageHeight = height;
    buffers[0] = data;
    setInterleavedChannels(channel, data, bgr, stride);
    return result;
}

ErrorValue RgbImageData::map(const ChannelData& red, const ChannelData& green,
                             const ChannelData& blue, int height, int width) {
    // The views are taken as given, with no extent or layout checks, and buffers stay empty, so
    // nothing is released even with ownership on.
    reset();
    channel[0] = red;
    channel[1] = green;
    channel[2] = blue;
    imageWidth = width;
    imageHeight = height;
    return ErrorValue();
}

const ChannelData& RgbImageData::channelData(int c) const {
    // An index outside 0 to 2 gets a shared empty channel instead of reading past the array.
    static const ChannelData empty;
    if (c < 0 || c > 2) {
        return empty;
    }
    return channel[c];
}

bool RgbImageData::isPlanar() const {
    // An empty record has steps of 0, so it matches none of the layouts.
    return stepsAre(channel, 1);
}

bool RgbImageData::isInterleavedRGB() const {
    return stepsAre(channel, 3) && followsOn(channel[0], channel[1]) &&
           followsOn(channel[1], channel[2]);
}

bool RgbImageData::isInterleavedBGR() const {
    return stepsAre(channel, 3) && followsOn(channel[2], channel[1]) &&
           followsOn(channel[1], channel[0]);
}

bool RgbImageData::isFourSampleRGB() const {
    return stepsAre(channel, 4) && followsOn(channel[0], channel[1]) &&
           followsOn(channel[1], channel[2]);
}

bool RgbImageData::isFourSampleBGR() const {
    return stepsAre(channel, 4) && followsOn(channel[2], channel[1]) &&
           followsOn(channel[1], channel[0]);
}

}  // namespace ZariRar
