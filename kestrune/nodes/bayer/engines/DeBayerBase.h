#pragma once

#include "SarthIP/img.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"

// The demosaic operations of the CPU debayering node, in slot order. Images
// hold red in plane 0, green in plane 1 and blue in plane 2; a mosaic is read
// as GRBG relative to the image handed over. Implementations keep no state, so
// one object serves every stripe worker at once.
class DeBayerBase {
public:
    using Image = Brovik::img<unsigned short>;

    virtual ~DeBayerBase() = default;

    virtual ErrorValue CopyBayerToRGB(Image& image) const = 0;
    virtual ErrorValue ExpandBorder4Pixel(const Image& source, Image& target,
                                          const Oxel::Memory::MemAllocator& allocator) const = 0;
    virtual ErrorValue DebayerQ50(Image& image, int threshold, bool borderHandling) const = 0;
    virtual ErrorValue DebayerNearestRelXTalk(Image& image, int threshold,
                                              bool correctCrossTalk) const = 0;
    virtual ErrorValue DebayerLaplace(Image& image, int threshold) const = 0;
    virtual ErrorValue DebayerNearestRel(Image& image, int threshold) const = 0;
    virtual ErrorValue DebayerNearestRelFast(Image& image, int threshold) const = 0;
    virtual ErrorValue SeparateBayerColors(Image& image) const = 0;
    virtual ErrorValue DebayerBilinearHalf(Image& output, const Image& mosaic, double gainRed,
                                           double gainGreen, double gainBlue, int offset) const = 0;
    virtual ErrorValue DebayerHalfSize(Image& output, const Image& mosaic) const = 0;
    virtual ErrorValue DebayerSeparateHalf(Image& output, const Image& mosaic, double greenWeight,
                                           bool alternating) const = 0;
    virtual ErrorValue DebayerVerySimple(Image& output, const Image& mosaic) const = 0;
};
