/*
 * Tests FrameUnpacker on small synthetic pictures. packedPicture builds a 16x8 picture in Cb Y Cr
 * Y order, using one byte per component at 8 bits or a two-byte word per component at 10 bits. Its
 * formulas give every component its own value. Planes supplies output planes whose lines are
 * longer than needed and prefilled with a marker byte. Each test configures an unpacker, unpacks,
 * reads samples back through Planes::at and checks that the marker bytes past each line's width
 * are unchanged.
 */
#include "amt-toolkit/FrameUnpacker.h"

#include <gtest/gtest.h>

#include <vector>

#include "video-packing/VideoPacking.h"

namespace {

using amt::FrameUnpacker;
using amt::PlanarPicture;

constexpr int kWidth = 16;
constexpr int kHeight = 8;
// A byte the unpacker must never write; any other value past a line's width means an overrun.
constexpr uint8_t kUntouched = 0xEE;

// Distinct values for every component of a small picture.
int lumaAt(int x, int y) {
    // Luma runs from 16 to 87 over the picture (x 15, y 7 gives 16 + 56 + 15), so even scaled by 4
    // it fits in ten bits.
    return 16 + 8 * y + x;
}
int blueAt(int pair, int y) {
    // Blue rises and red falls with both pair and line, so neighbouring pairs on a line differ by
    // exactly one, which the 4:1:1 test relies on.
    return 100 + 16 * y + pair;
}
int redAt(int pair, int y) {
    return 200 - 16 * y - pair;
}

std::vector<uint8_t> packedPicture(int bits, int chromaScale = 1) {
    std::vector<uint8_t> picture(video_packing::pictureBytes(kWidth, kHeight, bits));
    uint8_t* out = picture.data();
    for (int y = 0; y < kHeight; ++y) {
        for (int pair = 0; pair < kWidth / 2; ++pair) {
            // At 10 bits each value is multiplied by 4 before store10, so the 8-bit formula lands
            // in the ten-bit range and the output is expected at four times the formula.
            const int components[4] = {blueAt(pair, y) * chromaScale, lumaAt(2 * pair, y),
                                       redAt(pair, y) * chromaScale, lumaAt(2 * pair + 1, y)};
            for (int component : components) {
                if (bits == 10) {
                    video_packing::store10(out, uint16_t(component * 4));
                    out += 2;
                } else {
                    *out++ = uint8_t(component);
                }
            }
        }
    }
    return picture;
}

// Planes with wider lines than the picture needs, so that overruns show.
struct Planes {
    // Each line is the plane's sample width plus 8 samples. With 2-byte samples and a width of 16,
    // luma lines are 48 bytes, and every byte starts as kUntouched.
    Planes(int bytesPerSample, int chromaWidth, int chromaHeight) {
        const int lineBytes[3] = {(kWidth + 8) * bytesPerSample, (chromaWidth + 8) * bytesPerSample,
                                  (chromaWidth + 8) * bytesPerSample};
        const int lines[3] = {kHeight, chromaHeight, chromaHeight};
        for (int plane = 0; plane < 3; ++plane) {
            storage[plane].assign(size_t(lineBytes[plane] * lines[plane]), kUntouched);
            picture.planes[plane] = storage[plane].data();
            picture.lineBytes[plane] = lineBytes[plane];
        }
        this->bytesPerSample = bytesPerSample;
    }
    int at(int plane, int x, int y) const {
        const uint8_t* sample =
            storage[plane].data() + size_t(y * picture.lineBytes[plane] + x * bytesPerSample);
        // Two-byte samples are read little-endian, matching the 10LE formats.
        return bytesPerSample == 2 ? sample[0] | sample[1] << 8 : sample[0];
    }
    std::vector<uint8_t> storage[3];
    PlanarPicture picture;
    int bytesPerSample = 1;
};

// Scans each line from the end of the picture's width, counted in bytes as width times bytes per
// sample, to the end of the padded line.
void expectUntouchedBeyond(const Planes& planes, int plane, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = width * planes.bytesPerSample; x < planes.picture.lineBytes[plane]; ++x) {
            ASSERT_EQ(planes.storage[plane][size_t(y * planes.picture.lineBytes[plane] + x)],
                      kUntouched)
                << "plane " << plane << " line " << y;
        }
    }
}

TEST(FrameUnpackerTest, Planar422KeepsEverySample) {
    struct Case {
        int bits;
        AVPixelFormat format;
        int scale;  // of the planar values over the 8-bit ones
    } cases[] = {{8, AV_PIX_FMT_YUV422P, 1}, {10, AV_PIX_FMT_YUV422P10LE, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        FrameUnpacker unpacker;
        ASSERT_TRUE(unpacker.configure(kWidth, kHeight, c.bits, false, c.format).ok());
        const std::vector<uint8_t> packed = packedPicture(c.bits);
        Planes planes(c.bits == 10 ? 2 : 1, kWidth / 2, kHeight);
        unpacker.unpack(packed.data(), planes.picture);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(planes.at(0, x, y), lumaAt(x, y) * c.scale) << x << "," << y;
            }
            for (int pair = 0; pair < kWidth / 2; ++pair) {
                ASSERT_EQ(planes.at(1, pair, y), blueAt(pair, y) * c.scale) << pair << "," << y;
                ASSERT_EQ(planes.at(2, pair, y), redAt(pair, y) * c.scale) << pair << "," << y;
            }
        }
        expectUntouchedBeyond(planes, 0, kWidth, kHeight);
        expectUntouchedBeyond(planes, 1, kWidth / 2, kHeight);
    }
}

TEST(FrameUnpackerTest, TenBitWordsIgnoreTheirLowBits) {
    std::vector<uint8_t> packed = packedPicture(10);
    for (size_t i = 0; i < packed.size(); i += 2) {
        packed[i] |= 0x3F;  // below the ten bits
    }
    FrameUnpacker unpacker;
    ASSERT_TRUE(unpacker.configure(kWidth, kHeight, 10, false, AV_PIX_FMT_YUV422P10LE).ok());
    Planes planes(2, kWidth / 2, kHeight);
    unpacker.unpack(packed.data(), planes.picture);
    // The expected values are the plain scaled formulas, so none of the set bits reach the output.
    EXPECT_EQ(planes.at(0, 3, 2), lumaAt(3, 2) * 4);
    EXPECT_EQ(planes.at(1, 5, 7), blueAt(5, 7) * 4);
}

TEST(FrameUnpackerTest, Planar411AveragesChromaPairs) {
    FrameUnpacker unpacker;
    ASSERT_TRUE(unpacker.configure(kWidth, kHeight, 8, true, AV_PIX_FMT_YUV411P).ok());
    const std::vector<uint8_t> packed = packedPicture(8);
    // 4:1:1 keeps one chroma sample per four pixels, so the chroma planes are 4 samples wide.
    Planes planes(1, kWidth / 4, kHeight);
    unpacker.unpack(packed.data(), planes.picture);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(planes.at(0, x, y), lumaAt(x, y));
        }
        for (int quad = 0; quad < kWidth / 4; ++quad) {
            // Neighbouring pairs differ by one, so the rounded mean is the upper value.
            EXPECT_EQ(planes.at(1, quad, y), blueAt(2 * quad, y) + 1);
            EXPECT_EQ(planes.at(2, quad, y), redAt(2 * quad, y));
        }
    }
    expectUntouchedBeyond(planes, 1, kWidth / 4, kHeight);
}

TEST(FrameUnpackerTest, Planar420KeepsTheFieldsApart) {
    // Each line's chroma is 100 + 10 * line, so every pair of lines has its own mean.
    std::vector<uint8_t> packed = packedPicture(8);
    for (int y = 0; y < kHeight; ++y) {
        for (int pair = 0; pair < kWidth / 2; ++pair) {
            // An 8-bit line is 2 * kWidth = 32 bytes and each pair takes 4, so offset 4 * pair is
            // the blue byte and offset + 2 is the red byte.
            packed[size_t(y * 2 * kWidth + 4 * pair)] = uint8_t(100 + 10 * y);
            packed[size_t(y * 2 * kWidth + 4 * pair + 2)] = uint8_t(50 + 10 * y);
        }
    }
    struct Case {
        bool interlaced;
        // For each output chroma line, the two source lines whose chroma it averages.
        int sourceLines[kHeight / 2][2];
    } cases[] = {
        // Interlaced chroma lines alternate fields: lines 0+2, 1+3, 4+6, 5+7.
        {true, {{0, 2}, {1, 3}, {4, 6}, {5, 7}}},
        {false, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interlaced);
        FrameUnpacker unpacker;
        ASSERT_TRUE(unpacker.configure(kWidth, kHeight, 8, c.interlaced, AV_PIX_FMT_YUV420P).ok());
        Planes planes(1, kWidth / 2, kHeight / 2);
        unpacker.unpack(packed.data(), planes.picture);
        for (int row = 0; row < kHeight / 2; ++row) {
            const int first = c.sourceLines[row][0];
            const int second = c.sourceLines[row][1];
            for (int pair = 0; pair < kWidth / 2; ++pair) {
                EXPECT_EQ(planes.at(1, pair, row), 100 + 5 * (first + second)) << row;
                EXPECT_EQ(planes.at(2, pair, row), 50 + 5 * (first + second)) << row;
            }
        }
        // Luma keeps every line whatever the chroma subsampling.
        EXPECT_EQ(planes.at(0, 7, 5), lumaAt(7, 5));
        expectUntouchedBeyond(planes, 0, kWidth, kHeight);
        expectUntouchedBeyond(planes, 2, kWidth / 2, kHeight / 2);
    }
}

// Each layout must be refused at configure time with its exact text. The cases are a zero width,
// and a width of 18 for 4:1:1, where four pixels share a chroma sample and 18 is not a multiple of
// four. Two more pair a bit depth with a format of the other sample size.
TEST(FrameUnpackerTest, RefusedLayouts) {
    struct Case {
        int width;
        int height;
        int bits;
        AVPixelFormat format;
        const char* expected;
    } cases[] = {
        {0, 8, 8, AV_PIX_FMT_YUV422P, "cannot unpack a 0x8 picture"},
        {18, 8, 8, AV_PIX_FMT_YUV411P, "cannot unpack a 18x8 picture"},
        {16, 8, 10, AV_PIX_FMT_YUV420P, "cannot unpack 10-bit samples to yuv420p"},
        {16, 8, 8, AV_PIX_FMT_YUV422P10LE, "cannot unpack 8-bit samples to yuv422p10le"},
    };
    for (const Case& c : cases) {
        FrameUnpacker unpacker;
        EXPECT_EQ(unpacker.configure(c.width, c.height, c.bits, false, c.format).text(),
                  c.expected);
    }
}

}  // namespace
