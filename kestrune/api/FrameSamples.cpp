/*
 * Checks a frame header against the frame's byte count and reports where the sample block lies.
 * The data type is checked first, then the even, bounded dimensions, then the total size including
 * any look LUT. Last comes the block's start, which moves past the LUT when the LUT sits in front
 * of the image data.
 */
#include "api/FrameSamples.h"

namespace ZariRarPrivate {

namespace {
bool dimensionAllowed(uint32_t value) {
    // A side must be even, nonzero and at most kMaxFrameDimension.
    return value > 0 && value <= kMaxFrameDimension && value % 2 == 0;
}
}  // namespace

ZariRar::ErrorValue locateFrameSamples(const ZariRarMeta::OxelFileHeaderV3& header,
                                       uint64_t frameSize, FrameSamples& samples) {
    // Reset first so that a failed call leaves every field zero.
    samples = FrameSamples();
    const uint32_t type = header.dataType;
    if (type == kBayer16Bit) {
        return ZariRar::ErrorValue("OXEL_IT_BAYER16BIT not implemented yet !");
    }
    if (type != kPacked12Bit && type != kSamples16Bit) {
        return ZariRar::ErrorValue("Unknown data type %d!", static_cast<int>(type));
    }
    if (!dimensionAllowed(header.width) || !dimensionAllowed(header.height)) {
        return ZariRar::ErrorValue(
            "Unsupported image size %u x %u: width and height must be even and between 2 and %u",
            header.width, header.height, kMaxFrameDimension);
    }
    const uint64_t count = uint64_t(header.width) * header.height;
    // Packed 12-bit takes 3 bytes per 2 samples, so 8 samples give 2 * (24 / 4) = 12 bytes; 16-bit
    // takes 2 bytes per sample.
    const uint64_t payload = type == kPacked12Bit ? 2 * ((3 * count) / 4) : 2 * count;
    // The LUT is counted only when the flag is exactly 1.
    const bool hasLut = header.lookLutFlag == 1;
    const uint64_t lutBytes = hasLut ? header.lookLutSize : 0;
    const uint64_t needed = uint64_t(header.dataOffset) + payload + lutBytes;
    if (frameSize < needed) {
        return ZariRar::ErrorValue(
            "Input file is too small, expected %u * %u x 16 bpp + %u +%u bytes of header = %llu "
            "bytes instead of %llu. Please check your input data!",
            header.width, header.height, header.dataOffset, header.lookLutSize,
            static_cast<unsigned long long>(needed), static_cast<unsigned long long>(frameSize));
    }
    uint64_t start = header.dataOffset;
    // A LUT stored before the image data pushes the samples back by its size.
    if (hasLut && header.lookLutOffset < header.imageDataOffset) {
        start += lutBytes;
    }
    // needed covers the block in front, so this holds; it is the promise callers read on.
    if (start + payload > frameSize) {
        return ZariRar::ErrorValue("Sample block of %llu bytes at %llu lies outside the frame",
                                   static_cast<unsigned long long>(payload),
                                   static_cast<unsigned long long>(start));
    }
    samples.start = start;
    samples.bytes = payload;
    samples.width = header.width;
    samples.height = header.height;
    samples.dataType = type;
    return ZariRar::ErrorValue();
}

}  // namespace ZariRarPrivate
