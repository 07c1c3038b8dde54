/*
 * Checks that the multi-threaded output copier writes exactly the bytes that the single-call
 * `ZariRar::copyImageData` writes, in planar and in 3- and 4-sample interleaved RGB layouts.
 * `patternImage` gives every sample a distinct value, and `mapLayout` maps an `RgbImageData` onto
 * a caller-owned buffer whose rows carry padding. The test compares the two whole buffers, padding
 * included, so a write that lands outside a channel shows up. It also checks that a
 * size-mismatched target is refused with the same text by both copiers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "api/OutputCopier.h"
#include "api/RgbImageCopy.h"
#include "core/MemAllocator.h"

namespace {

using Image = Brovik::img<unsigned short>;
using ZariRar::ChannelData;
using ZariRar::ErrorValue;
using ZariRar::RgbImageData;

Image patternImage(int colors, int rows, int cols) {
    Image image(colors, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (int c = 0; c < colors; ++c) {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                // Sample value is c*20000 + y*97 + x. For colour 1, row 2, column 3 that is 20000
                // + 194 + 3 = 20197. With at most 97 columns, values within a plane never repeat.
                // For this test's 37×21 image the largest value is 40000 + 36*97 + 20 = 43512,
                // which fits in unsigned short.
                image.color(c)(y, x) = static_cast<unsigned short>(c * 20000 + y * 97 + x);
            }
        }
    }
    return image;
}

// A record over `block` in one of the layouts, every row padded by 6 bytes.
ErrorValue mapLayout(RgbImageData& rgb, std::vector<unsigned short>& block,
                     const std::string& layout, int rows, int cols) {
    // Samples per pixel step: 1 for "planar", 4 for any four-letter layout name ("RGBA", "BGRA"),
    // otherwise 3.
    const int step = layout == "planar" ? 1 : layout.size() == 4 ? 4 : 3;
    // Row stride in bytes: 2 bytes per sample. For 21 columns of RGB that is 2*3*21 + 6 = 132
    // bytes, or 66 shorts.
    const int stride = 2 * step * cols + 6;
    // The buffer size is counted in shorts, with three separate planes when planar. The 0x7777
    // filler stays wherever the copy writes nothing, so padding and alpha must be left alike by
    // both copiers.
    block.assign(size_t(stride) / 2 * rows * (step == 1 ? 3 : 1), 0x7777);
    unsigned short* base = block.data();
    if (step == 1) {
        // One plane holds rows × stride/2 shorts. The green and blue planes follow the red one
        // directly.
        const size_t plane = size_t(stride) / 2 * rows;
        return rgb.map(ChannelData(base, 1, stride), ChannelData(base + plane, 1, stride),
                       ChannelData(base + 2 * plane, 1, stride), rows, cols);
    }
    // A leading 'B' swaps red and blue offsets within a pixel; green always sits at offset 1. In
    // four-sample layouts the fourth slot is never mapped.
    const bool bgr = layout[0] == 'B';
    return rgb.map(ChannelData(base + (bgr ? 2 : 0), step, stride),
                   ChannelData(base + 1, step, stride),
                   ChannelData(base + (bgr ? 0 : 2), step, stride), rows, cols);
}

// The copy in stripes leaves every layout's memory, padding included, as the
// copy in one piece does; refusals are the same too.
TEST(OutputCopierConcurrencyTest, StripesCopyLikeOnePieceInEveryLayout) {
    const int rows = 37;
    const int cols = 21;
    const Image image = patternImage(3, rows, cols);
    for (const std::string layout : {"planar", "RGB", "BGR", "RGBA", "BGRA"}) {
        std::vector<unsigned short> expected;
        RgbImageData whole;
        // The reference bytes for this layout come from one `copyImageData` call; every thread
        // count below must reproduce them.
        ASSERT_FALSE(mapLayout(whole, expected, layout, rows, cols).isError());
        ASSERT_FALSE(ZariRar::copyImageData(image, whole).isError());
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(layout + ", " + std::to_string(threads) + " threads");
            ZariRarPrivate::OutputCopier copier;
            // Each copier gets a threading model, a group id and a thread count before copying. 1,
            // 3 and 8 threads do not divide 37 rows evenly.
            ASSERT_FALSE(copier.setThreadingModel("shared-pthread-pool").isError());
            ASSERT_FALSE(copier.setThreadGroupId("output-copier-test").isError());
            ASSERT_FALSE(copier.setNumThreads(threads).isError());
            std::vector<unsigned short> block;
            RgbImageData striped;
            ASSERT_FALSE(mapLayout(striped, block, layout, rows, cols).isError());
            const ErrorValue copied = copier.copy(image, striped);
            ASSERT_FALSE(copied.isError()) << copied.getMsg();
            EXPECT_EQ(expected, block);

            // A target one row taller than the image. Both copiers must give the same message for
            // this pair.
            RgbImageData other;
            ASSERT_FALSE(other.allocPlanarImage(rows + 1, cols, 0).isError());
            EXPECT_STREQ(copier.copy(image, other).getMsg(),
                         ZariRar::copyImageData(image, other).getMsg());
        }
    }
}

}  // namespace
