#pragma once

#include <cstdint>

#include "nodes/bayer/engines/DeBayerBase.h"

template <int Bits>
class DeBayer;

// The engine for 16-bit samples. The in-place operations throw the image's
// "color %d does not exist" when it has fewer than three planes; the others
// return their failures.
template <>
class DeBayer<16> final : public DeBayerBase {
public:
    ErrorValue CopyBayerToRGB(Image& image) const override;
    ErrorValue ExpandBorder4Pixel(const Image& source, Image& target,
                                  const Oxel::Memory::MemAllocator& allocator) const override;
    ErrorValue DebayerQ50(Image& image, int threshold, bool borderHandling) const override;
    ErrorValue DebayerNearestRelXTalk(Image& image, int threshold,
                                      bool correctCrossTalk) const override;
    ErrorValue DebayerLaplace(Image& image, int threshold) const override;
    ErrorValue DebayerNearestRel(Image& image, int threshold) const override;
    ErrorValue DebayerNearestRelFast(Image& image, int threshold) const override;
    ErrorValue SeparateBayerColors(Image& image) const override;
    ErrorValue DebayerBilinearHalf(Image& output, const Image& mosaic, double gainRed,
                                   double gainGreen, double gainBlue, int offset) const override;
    ErrorValue DebayerHalfSize(Image& output, const Image& mosaic) const override;
    ErrorValue DebayerSeparateHalf(Image& output, const Image& mosaic, double greenWeight,
                                   bool alternating) const override;
    ErrorValue DebayerVerySimple(Image& output, const Image& mosaic) const override;

    // The steps the operations are composed of.
    static void FillGreenRow(Image& image, int32_t y);
    static void FillGreenBorder(Image& image);
    static void GreenQ50(Image& image, int threshold);
    static void GreenNearestRel(Image& image, int threshold);
    static void GreenNearestRelFast(Image& image, int threshold);
    static void GreenLaplace(Image& image, int threshold);
    static void RedBlueQ50(Image& image);
    static void RedBlueRatio(Image& image);
    static void RedBlueLaplace(Image& image);
    // For 12-bit samples only.
    static void CorrectCrossTalk12(Image& image);
    static void SharpenGreen12(Image& image);
};
