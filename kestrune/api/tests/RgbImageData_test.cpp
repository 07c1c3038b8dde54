/*
 * Exercises RgbImageData, a three-channel 16-bit record that either allocates its own planar or
 * interleaved samples or maps caller memory, together with copyImageData, which moves a
 * Brovik::img into such a record. Tests allocate or map a record, copy a pattern image into it and
 * read each sample back through pix. They check strides, pixel steps, 64-byte alignment, ownership
 * and the exact error text of each refused call. Failed allocations and maps must leave a filled
 * record empty and unowned, copies of owners must get their own samples, and copies of mappings
 * keep sharing caller memory.
 */
#include "api/RgbImageData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "api/RgbImageCopy.h"
#include "core/MemAllocator.h"

namespace {

using Image = Brovik::img<unsigned short>;
using ZariRar::ChannelData;
using ZariRar::ErrorValue;
using ZariRar::RgbImageData;

// True when the address is a multiple of 64, the alignment expected of each allocated channel
// start.
bool alignedTo64(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % 64 == 0;
}

// An image whose every sample tells its plane, row and column.
Image patternImage(int colors, int rows, int cols) {
    Image image(colors, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (int c = 0; c < colors; ++c) {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                // Each sample is c * 20000 + y * 97 + x cast to 16 bits, so plane 2, row 1, column
                // 4 holds 40101; rows wider than 97 columns overlap, as row 1 column 0 and row 0
                // column 97 both give 97.
                image.color(c)(y, x) = static_cast<unsigned short>(c * 20000 + y * 97 + x);
            }
        }
    }
    return image;
}

// Compares the first three planes of image with rgb.pix sample by sample, so image needs at least
// three planes; FAIL() returns from this helper, so only the first mismatching channel and
// position is reported.
void expectSamples(const Image& image, RgbImageData& rgb) {
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < image.rows(); ++y) {
            for (int x = 0; x < image.cols(); ++x) {
                if (rgb.pix(c, y, x) != image.color(c)(y, x)) {
                    FAIL() << "channel " << c << " at " << y << "," << x;
                }
            }
        }
    }
}

TEST(RgbImageDataTest, NewRecordIsEmpty) {
    RgbImageData rgb;
    EXPECT_EQ(0, rgb.width());
    EXPECT_EQ(0, rgb.height());
    EXPECT_FALSE(rgb.getDataOwnership());
    for (int c : {-1, 0, 1, 2, 3, 100}) {
        EXPECT_EQ(nullptr, rgb.channelData(c).data);
    }
}

TEST(RgbImageDataTest, PlanarAllocation) {
    RgbImageData rgb;
    // Arguments are height, width, then extra bytes per line.
    ASSERT_FALSE(rgb.allocPlanarImage(1080, 1920, 0).isError());
    EXPECT_EQ(1920, rgb.width());
    EXPECT_EQ(1080, rgb.height());
    EXPECT_TRUE(rgb.getDataOwnership());
    EXPECT_TRUE(rgb.isPlanar());
    for (int c = 0; c < 3; ++c) {
        // The line stride counts bytes, 1920 samples × 2 bytes = 3840, while the pixel step counts
        // samples.
        EXPECT_EQ(3840, rgb.channelData(c).lineStride);
        EXPECT_EQ(1, rgb.channelData(c).pixelStep);
        EXPECT_TRUE(alignedTo64(rgb.channelData(c).data));
    }
    // Out-of-range channels stay empty even in a full record.
    EXPECT_EQ(nullptr, rgb.channelData(3).data);
}

TEST(RgbImageDataTest, InterleavedAllocationByOrder) {
    struct Case {
        const char* order;
        int lowest;  // the channel at the block's start
        bool rgb;
    };
    for (const Case& c : {Case{"RGB", 0, true}, Case{"BGR", 2, false}}) {
        SCOPED_TRACE(c.order);
        RgbImageData image;
        // Two rows of three pixels with 2 extra bytes per line: a line holds 3 pixels × 3 samples
        // × 2 bytes + 2 = 20 bytes, the stride checked below.
        ASSERT_FALSE(image.allocInterleavedImage(2, 3, c.order, 2).isError());
        EXPECT_TRUE(alignedTo64(image.channelData(c.lowest).data));
        // Channel starts must be consecutive samples: lowest, then green, then the other end
        // channel, which 2 - lowest gives as 2 for RGB and 0 for BGR.
        EXPECT_EQ(image.channelData(c.lowest).data + 1, image.channelData(1).data);
        EXPECT_EQ(image.channelData(1).data + 1, image.channelData(2 - c.lowest).data);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(20, image.channelData(ch).lineStride);
            EXPECT_EQ(3, image.channelData(ch).pixelStep);
        }
        EXPECT_EQ(c.rgb, image.isInterleavedRGB());
        EXPECT_EQ(!c.rgb, image.isInterleavedBGR());
        EXPECT_FALSE(image.isPlanar());
    }
}

TEST(RgbImageDataTest, BadOrdersAndSizesLeaveAnEmptyRecord) {
    struct Case {
        const char* what;
        std::function<ErrorValue(RgbImageData&)> call;
        const char* message;
    };
    static unsigned short host[64];
    // Sizes print as width x height. A width of 2^29 needs 2^29 × 3 samples × 2 bytes = 3 × 2^30
    // bytes a line, more than a signed 32-bit int holds. With 6 bytes of padding a 5-wide, 3-high
    // plane needs two padded lines and a bare last line, 2 × 16 + 10 = 42 bytes; the 4 × 2
    // interleaved block needs 2 × 4 × 3 × 2 = 48.
    const Case cases[] = {
        {"lower-case order",
         [](RgbImageData& r) { return r.allocInterleavedImage(2, 3, "rgb", 0); },
         "Invalid color order rgb"},
        {"no order", [](RgbImageData& r) { return r.allocInterleavedImage(2, 3, nullptr, 0); },
         "Invalid color order "},
        {"mapped order", [](RgbImageData& r) { return r.map(host, sizeof host, 1, 1, "RGBA", 0); },
         "Invalid color order RGBA"},
        {"negative height", [](RgbImageData& r) { return r.allocPlanarImage(-1, 3, 0); },
         "Invalid image size 3 x -1 with 0 extra bytes per line"},
        {"line stride beyond 32 bits",
         [](RgbImageData& r) { return r.allocInterleavedImage(1, 1 << 29, "RGB", 0); },
         "Invalid image size 536870912 x 1 with 0 extra bytes per line"},
        {"planes too small",
         [](RgbImageData& r) { return r.map(host, host, host, 2 * 5 * 3 - 1, 3, 5, 0); },
         "Mapped memory of 29 bytes is too small for 5 x 3 pixels: 30 bytes needed"},
        {"planes too small with padding",
         [](RgbImageData& r) { return r.map(host, host, host, 40, 3, 5, 6); },
         "Mapped memory of 40 bytes is too small for 5 x 3 pixels: 42 bytes needed"},
        {"a missing plane",
         [](RgbImageData& r) { return r.map(host, nullptr, host, sizeof host, 3, 5, 0); },
         "No memory given to map for 5 x 3 pixels"},
        {"block too small",
         [](RgbImageData& r) { return r.map(host, 2 * 3 * 4 * 2 - 1, 2, 4, "BGR", 0); },
         "Mapped memory of 47 bytes is too small for 4 x 2 pixels: 48 bytes needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbImageData rgb;
        // Each case starts from a filled, owning 4 × 4 record, so the checks below show that the
        // failed call released it and reset size and ownership.
        ASSERT_FALSE(rgb.allocPlanarImage(4, 4, 0).isError());
        const ErrorValue result = c.call(rgb);
        EXPECT_STREQ(c.message, result.getMsg());
        EXPECT_EQ(0, rgb.width());
        EXPECT_EQ(0, rgb.height());
        EXPECT_FALSE(rgb.getDataOwnership());
        EXPECT_EQ(nullptr, rgb.channelData(0).data);
    }
}

TEST(RgbImageDataTest, MappedMemoryIsUsedNotOwned) {
    std::vector<unsigned short> red(2 * 5), green(2 * 5), blue(2 * 5);
    RgbImageData rgb;
    ASSERT_FALSE(rgb.map(red.data(), green.data(), blue.data(), 2 * 5 * 2, 2, 5, 0).isError());
    EXPECT_FALSE(rgb.getDataOwnership());
    EXPECT_TRUE(rgb.isPlanar());
    const Image image = patternImage(3, 2, 5);
    ASSERT_FALSE(ZariRar::copyImageData(image, rgb).isError());
    // blue[9] is row 1, column 4 of a 5-wide plane, 1 × 5 + 4, and holds 2 × 20000 + 97 + 4 =
    // 40101.
    EXPECT_EQ(image.color(2)(1, 4), blue[9]);
    expectSamples(image, rgb);

    // An assigned mapping maps the same memory.
    RgbImageData copy;
    copy = rgb;
    EXPECT_EQ(red.data(), copy.channelData(0).data);
    EXPECT_FALSE(copy.getDataOwnership());
}

TEST(RgbImageDataTest, CopiesOfOwnersOwnTheirOwnSamples) {
    const Image image = patternImage(3, 3, 6);
    for (const char* layout : {"planar", "RGB", "BGR"}) {
        SCOPED_TRACE(layout);
        RgbImageData rgb;
        const ErrorValue allocated = std::string(layout) == "planar"
                                         ? rgb.allocPlanarImage(3, 6, 4)
                                         : rgb.allocInterleavedImage(3, 6, layout, 4);
        ASSERT_FALSE(allocated.isError());
        ASSERT_FALSE(ZariRar::copyImageData(image, rgb).isError());

        RgbImageData constructed(rgb);
        RgbImageData assigned;
        // The target owns a 1 × 1 allocation first, so the assignment must replace owned memory
        // with a copy of the larger record.
        ASSERT_FALSE(assigned.allocPlanarImage(1, 1, 0).isError());
        assigned = rgb;
        for (RgbImageData* copy : {&constructed, &assigned}) {
            EXPECT_TRUE(copy->getDataOwnership());
            // A different data pointer shows each copy allocated its own samples instead of
            // sharing the source's.
            EXPECT_NE(rgb.channelData(0).data, copy->channelData(0).data);
            EXPECT_EQ(rgb.isPlanar(), copy->isPlanar());
            EXPECT_EQ(rgb.isInterleavedBGR(), copy->isInterleavedBGR());
            EXPECT_EQ(rgb.channelData(1).lineStride, copy->channelData(1).lineStride);
            expectSamples(image, *copy);
        }
        // Self-assignment must keep the samples rather than release them before copying.
        assigned = assigned;
        expectSamples(image, assigned);
    }
}

TEST(RgbImageDataTest, CopyIntoAnEmptyRecordAllocatesPlanes) {
    const Image image = patternImage(3, 5, 7);
    RgbImageData rgb;
    // An empty record takes its size from the image, 7 columns by 5 rows, allocated planar and
    // owned.
    ASSERT_FALSE(ZariRar::copyImageData(image, rgb).isError());
    EXPECT_EQ(7, rgb.width());
    EXPECT_EQ(5, rgb.height());
    EXPECT_TRUE(rgb.isPlanar());
    EXPECT_TRUE(rgb.getDataOwnership());
    expectSamples(image, rgb);
    rgb.zero();
    expectSamples(image, rgb);
}

TEST(RgbImageDataTest, CopyRefusals) {
    static unsigned short host[3 * 16 * 16];
    struct Case {
        const char* what;
        int colors;
        std::function<ErrorValue(RgbImageData&)> prepare;
        const char* message;
    };
    const Case cases[] = {
        {"size mismatch", 3, [](RgbImageData& r) { return r.allocPlanarImage(1080, 1920, 0); },
         "copyImageData: image size mismatch 8x4 != 1920x1080"},
        {"two-sample steps", 3,
         [](RgbImageData& r) {
             // Each channel steps two samples per pixel, 8 pixels × 2 samples × 2 bytes = 32 bytes
             // a line; a step of 2 is neither planar nor a 3- or 4-sample interleave, so the copy
             // refuses the layout.
             return r.map(ChannelData(host, 2, 32), ChannelData(host + 1, 2, 32),
                          ChannelData(host + 2, 2, 32), 4, 8);
         },
         "Unknown output image memory layout, can't return image data"},
        {"four planes into planes", 4, [](RgbImageData& r) { return r.allocPlanarImage(4, 8, 0); },
         "transfer of output image of 4 colors to a RgbImage not yet implemented"},
        {"one plane interleaved", 1,
         [](RgbImageData& r) { return r.allocInterleavedImage(4, 8, "RGB", 0); },
         "transfer of output image of 1 colors to a RgbImage not yet implemented"},
        {"two planes in four samples", 2,
         [](RgbImageData& r) {
             // A step of 4 is a known layout, so this refusal comes from the two-plane source
             // instead.
             return r.map(ChannelData(host, 4, 64), ChannelData(host + 1, 4, 64),
                          ChannelData(host + 2, 4, 64), 4, 8);
         },
         "transfer of output image of 2 colors to a RgbImage not yet implemented"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbImageData rgb;
        ASSERT_FALSE(c.prepare(rgb).isError());
        EXPECT_STREQ(c.message, ZariRar::copyImageData(patternImage(c.colors, 4, 8), rgb).getMsg());
    }
    // The mismatch text lists the image size first, then the record's.
    RgbImageData rgb;
    ASSERT_FALSE(rgb.allocPlanarImage(1080, 1920, 0).isError());
    EXPECT_STREQ("copyImageData: image size mismatch 2048x1152 != 1920x1080",
                 ZariRar::copyImageData(patternImage(3, 1152, 2048), rgb).getMsg());
}

TEST(RgbImageDataTest, InterleavedCopiesMatchAPixelByPixelCopy) {
    struct Layout {
        const char* order;
        int step;
    };
    for (int width : {1, 3, 4, 1918, 1920}) {
        const Image image = patternImage(3, 3, width);
        for (const Layout& layout :
             {Layout{"RGB", 3}, Layout{"BGR", 3}, Layout{"RGB", 4}, Layout{"BGR", 4}}) {
            SCOPED_TRACE(std::to_string(width) + " " + layout.order + " step " +
                         std::to_string(layout.step));
            // Stride in bytes is step samples × 2 bytes × width plus 6 bytes of padding; width 3
            // with step 3 gives 24 bytes, 12 samples, and the block holds three such lines.
            const int stride = 2 * layout.step * width + 6;
            // The 0x7777 fill stays in the padding of expected, so any write past a line's last
            // pixel shows as a difference.
            std::vector<unsigned short> block(size_t(stride) / 2 * 3, 0x7777);
            std::vector<unsigned short> expected = block;
            const bool bgr = layout.order[0] == 'B';
            RgbImageData rgb;
            if (layout.step == 3) {
                ASSERT_FALSE(
                    rgb.map(block.data(), block.size() * 2, 3, width, layout.order, 6).isError());
            } else {
                // Step-4 pixels are mapped through per-channel descriptors; for BGR the red
                // channel starts at sample 2 and blue at sample 0.
                unsigned short* base = block.data();
                const ErrorValue mapped = rgb.map(
                    ChannelData(base + (bgr ? 2 : 0), 4, stride), ChannelData(base + 1, 4, stride),
                    ChannelData(base + (bgr ? 0 : 2), 4, stride), 3, width);
                ASSERT_FALSE(mapped.isError());
            }
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < width; ++x) {
                    unsigned short* pixel = &expected[size_t(y) * stride / 2 + x * layout.step];
                    pixel[0] = image.color(bgr ? 2 : 0)(y, x);
                    pixel[1] = image.color(1)(y, x);
                    pixel[2] = image.color(bgr ? 0 : 2)(y, x);
                    // The copy is expected to write 0 into the fourth sample of each step-4 pixel.
                    if (layout.step == 4) {
                        pixel[3] = 0;
                    }
                }
            }
            ASSERT_FALSE(ZariRar::copyImageData(image, rgb).isError());
            EXPECT_EQ(expected, block);
        }
    }
}

TEST(RgbImageDataTest, OwnershipSwitchedOnReleasesMappedBlocks) {
    RgbImageData rgb;
    auto* block = static_cast<unsigned short*>(std::malloc(2 * 3 * 4 * 2));
    ASSERT_FALSE(rgb.map(block, 48, 2, 4, "RGB", 0).isError());
    // Switching ownership on makes the record take the malloc'd block as its own.
    rgb.setDataOwnership(true);
    EXPECT_TRUE(rgb.getDataOwnership());
    // The destructor frees the block; the leak checker would see it otherwise.
}

}  // namespace
