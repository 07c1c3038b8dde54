/*
 * Checks locateFrameSamples, which takes an Oxel version 3 header and a frame's byte size and
 * either fills a FrameSamples with where the samples start and how many bytes they take, or
 * returns an ErrorValue whose message the tests compare word for word. The helpers build a header
 * with its data at 4096 and, if asked, a look LUT placed before or after the image data. Each
 * table row pairs one header with the expected message and sample span. The second test feeds
 * header words near 2^32 and refused dimensions, and expects exact sums in the messages.
 */
#include "api/FrameSamples.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ZariRarMeta::OxelFileHeaderV3;
using ZariRarPrivate::FrameSamples;

// In the cases below, data type 1 gives 12-bit packed samples and 2 gives 16-bit ones; the data
// and image offsets both start at 4096, with no LUT.
OxelFileHeaderV3 header(uint32_t width, uint32_t height, uint32_t type) {
    OxelFileHeaderV3 h{};
    h.version = 3;
    h.dataOffset = 4096;
    h.imageDataOffset = 4096;
    h.width = width;
    h.height = height;
    h.dataType = type;
    return h;
}

// Adds a 6144-byte look LUT at offset and moves the image data to imageDataOffset, so the LUT can
// lie before or after the samples.
OxelFileHeaderV3 withLut(OxelFileHeaderV3 h, uint32_t offset, uint32_t imageDataOffset) {
    h.lookLutFlag = 1;
    h.lookLutSize = 6144;
    h.lookLutOffset = offset;
    h.imageDataOffset = imageDataOffset;
    return h;
}

// Wraps the numbers part in the fixed text of the too-small message.
std::string tooSmall(const char* numbers) {
    return std::string("Input file is too small, expected ") + numbers +
           ". Please check your input data!";
}

struct Case {
    const char* what;
    OxelFileHeaderV3 header;
    uint64_t frameSize;
    std::string message;  // empty: success
    // On error the rows expect both start and bytes to be 0.
    uint64_t start;
    uint64_t bytes;
};

TEST(FrameSamplesTest, SizeChecksAndSampleStart) {
    // 2880 × 1620 = 4,665,600 samples at 1.5 bytes each; the exact row's frame is 4096 + 6998400 =
    // 7002496 bytes, and one byte less fails.
    const uint64_t packed = 6998400;  // 2880 x 1620 at 12 bits
    // At 2 bytes per sample this is 9,331,200 bytes, so the exact 16-bit frame is 9335296 bytes.
    const uint64_t wide = 2 * 2880 * 1620;
    // A 96 × 72 frame needs 10368 bytes. A LUT in front puts the samples at 4096 + 6144 = 10240, a
    // LUT behind starts at 14464, and either way the frame must reach 20608 bytes. A 6 × 2 frame
    // needs 18 bytes, and 16384 × 16384 at 16 bits needs 536,870,912.
    const Case cases[] = {
        {"12-bit, exact", header(2880, 1620, 1), 4096 + packed, "", 4096, packed},
        {"12-bit, one byte short", header(2880, 1620, 1), 4096 + packed - 1,
         tooSmall("2880 * 1620 x 16 bpp + 4096 +0 bytes of header = 7002496 bytes instead of "
                  "7002495"),
         0, 0},
        {"16-bit, exact", header(2880, 1620, 2), 4096 + wide, "", 4096, wide},
        {"16-bit, one byte short", header(2880, 1620, 2), 4096 + wide - 1,
         tooSmall("2880 * 1620 x 16 bpp + 4096 +0 bytes of header = 9335296 bytes instead of "
                  "9335295"),
         0, 0},
        {"LUT in front", withLut(header(96, 72, 1), 4096, 10240), 10240 + 10368, "", 10240, 10368},
        {"LUT behind", withLut(header(96, 72, 1), 4096 + 10368, 4096), 10240 + 10368, "", 4096,
         10368},
        {"LUT counted in the size", withLut(header(96, 72, 1), 4096, 10240), 10240 + 10367,
         tooSmall("96 * 72 x 16 bpp + 4096 +6144 bytes of header = 20608 bytes instead of 20607"),
         0, 0},
        {"incomplete last group", header(6, 2, 1), 4096 + 18, "", 4096, 18},
        {"largest frame", header(16384, 16384, 2), 4096 + 2ull * 16384 * 16384, "", 4096,
         2ull * 16384 * 16384},
        {"Bayer 16-bit form", header(96, 72, 4), 1 << 20,
         "OXEL_IT_BAYER16BIT not implemented yet !", 0, 0},
        {"data type 3", header(96, 72, 3), 1 << 20, "Unknown data type 3!", 0, 0},
        {"data type 0", header(96, 72, 0), 1 << 20, "Unknown data type 0!", 0, 0},
    };
    // SCOPED_TRACE labels failures with the row's name; a fresh FrameSamples for each row keeps
    // one row's output out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameSamples samples;
        const ZariRar::ErrorValue result =
            ZariRarPrivate::locateFrameSamples(c.header, c.frameSize, samples);
        EXPECT_EQ(c.message, result.getMsg());
        EXPECT_EQ(!c.message.empty(), result.isError());
        EXPECT_EQ(c.start, samples.start);
        EXPECT_EQ(c.bytes, samples.bytes);
    }
}

// Both totals pass 2^32: 536870912 + 4294967295 = 4831838207 for the data offset, and 4096 +
// 4294967295 + 10368 = 4294981759 for the LUT size, so the expected messages show that the sums
// did not wrap.
TEST(FrameSamplesTest, HeaderWordsNeverWrapTheArithmetic) {
    struct Hostile {
        const char* what;
        OxelFileHeaderV3 header;
        const char* message;
    };
    auto offset = [](OxelFileHeaderV3 h, uint32_t dataOffset) {
        h.dataOffset = dataOffset;
        return h;
    };
    auto lutSize = [](OxelFileHeaderV3 h, uint32_t size) {
        h.lookLutFlag = 1;
        h.lookLutSize = size;
        return h;
    };
    const std::string bad = "Unsupported image size ";
    const std::string rule = ": width and height must be even and between 2 and 16384";
    const Hostile cases[] = {
        {"data offset near 4 GiB", offset(header(16384, 16384, 2), 0xFFFFFFFF),
         "Input file is too small, expected 16384 * 16384 x 16 bpp + 4294967295 +0 bytes of "
         "header = 4831838207 bytes instead of 1048576. Please check your input data!"},
        {"LUT size near 4 GiB", lutSize(header(96, 72, 1), 0xFFFFFFFF),
         "Input file is too small, expected 96 * 72 x 16 bpp + 4096 +4294967295 bytes of header = "
         "4294981759 bytes instead of 1048576. Please check your input data!"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        FrameSamples samples;
        EXPECT_STREQ(c.message,
                     ZariRarPrivate::locateFrameSamples(c.header, 1 << 20, samples).getMsg());
    }

    struct Size {
        uint32_t width;
        uint32_t height;
    };
    // Each pair breaks the rule of even sides from 2 to 16384: a zero, an odd side, 16386, or
    // sides whose product passes 2^32, such as 65536 × 65536 and 0x80000000 × 2.
    const Size refused[] = {{0, 72},     {96, 0},         {95, 72},        {96, 71},
                            {16386, 72}, {96, 16386},     {0xFFFFFFFF, 2}, {65536, 65536},
                            {1, 1},      {0x80000000, 2}, {2, 0xFFFFFFFE}};
    for (const Size& s : refused) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        FrameSamples samples;
        // A frame of 2^40 bytes is larger than any of these headers needs, so the size check alone
        // would pass them and only the dimension rule can refuse them.
        const ZariRar::ErrorValue result = ZariRarPrivate::locateFrameSamples(
            header(s.width, s.height, 1), uint64_t(1) << 40, samples);
        EXPECT_EQ(bad + std::to_string(s.width) + " x " + std::to_string(s.height) + rule,
                  result.getMsg());
    }
}

}  // namespace
