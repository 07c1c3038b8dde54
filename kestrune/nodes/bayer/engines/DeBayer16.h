#pragma once

#include <cstdint>

#include "nodes/bayer/engines/DeBayerBase.h"
#include "nodes/bayer/engines/SampleRows.h"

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

    // DebayerQ50 or DebayerNearestRel of an image with an even number of rows
    // and of columns, a row at a time into the three planes of `output`, from
    // mosaic rows that are only read: callers may split the rows between
    // threads and need no working copy. Green and the row's own colour (red
    // on even rows, blue on odd ones) of row y take mosaic rows y-2..y+2; its
    // other colour then takes those two finished on rows y-1..y+1 (the first
    // row only row 1, the last only the one before). The samples equal the
    // in-place operations' bit for bit, and so NearestRelFast's and, at
    // 16-bit limits, the 12-bit NearestRel's.
    class Rows {
    public:
        enum class Method { Q50, NearestRel };
        // Throws the image's "color %d does not exist" without three planes.
        Rows(Method method, int threshold, Image& output);
        // mosaic[k] is row y-2+k; rows outside the image are not read.
        void ownColours(int32_t y, const uint16_t* const mosaic[5]) const;
        void otherColour(int32_t y) const;

    private:
        Method method_;
        int threshold_;
        BayerEngines::SampleRows red_;
        BayerEngines::SampleRows green_;
        BayerEngines::SampleRows blue_;
        // The second pass's vector body (the other colours), when the processor has it.
        bool vectorBodies_;
    };
};
