/*
 * Tests cropImage, cropCopy and blankOutside on images whose samples encode plane, row and column.
 * Each output sample is compared with the source sample it should hold or with zero. The tests
 * also check the refusal messages for a wrong destination shape, with the destination left
 * untouched, and that the image survives a failed allocation.
 */
#include "nodes/scale/CropAndBlank.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/tests/TestAllocators.h"
#include "nodes/scale/tests/ScaleTestImages.h"

namespace {

using namespace scale_test;

// Sample value from its position, never 0, so zeros show the fill.
unsigned short picture(int32_t p, int32_t r, int32_t c) {
    // For example, plane 1, row 2, column 3 gives 10078. The largest value used here, about 60000,
    // still fits 16 bits.
    return static_cast<unsigned short>(1 + p * 10000 + r * 37 + c);
}

TEST(CropAndBlankTest, CropImageTakesTheWindowWithZerosOutside) {
    // For "rows above and below", y=-31 over 1018 source rows gives 31 zero rows, then source rows
    // 0 to 1017 in output rows 31 to 1048, then 31 zero rows, for 1080 in all.
    const struct {
        const char* what;
        int32_t cols, rows, x, y, w, h;
    } cases[] = {
        {"centre of 2048x1152", 2048, 1152, 64, 36, 1920, 1080},
        {"rows above and below", 1920, 1018, 0, -31, 1920, 1080},
        {"columns left and right", 1900, 1080, -10, 0, 1920, 1080},
        {"past every side", 30, 20, -5, -4, 40, 30},
        {"entirely outside", 30, 20, 100, -100, 8, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image = makeImage(2, c.rows, c.cols, picture);
        ASSERT_FALSE(cropImage(image, c.x, c.y, c.w, c.h, heap()).isError());
        ASSERT_EQ(image.cols(), c.w);
        ASSERT_EQ(image.rows(), c.h);
        ASSERT_EQ(image.colors(), 2);
        int32_t wrong = 0;
        for (int32_t p = 0; p < 2; ++p) {
            for (int32_t r = 0; r < c.h; ++r) {
                for (int32_t col = 0; col < c.w; ++col) {
                    const int32_t sr = c.y + r, sc = c.x + col;
                    const bool inside = sr >= 0 && sr < c.rows && sc >= 0 && sc < c.cols;
                    // Mismatches are counted rather than asserted one by one, so a failure reports
                    // a single number.
                    wrong += image.color(p)(r, col) != (inside ? picture(p, sr, sc) : 0);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Each destination is pre-filled with 77. A 10x10 window needs 10x10 with three planes, so 10x11,
// 9x10 and one plane each fail, and the count check proves nothing was written.
TEST(CropAndBlankTest, CropCopyRefusesAnotherShape) {
    const Image source = makeImage(3, 20, 30, picture);
    const struct {
        const char* what;
        int32_t planes, rows, cols;
        const char* text;
    } cases[] = {
        {"columns", 3, 10, 11, "Output image has wrong size."},
        {"rows", 3, 9, 10, "Output image has wrong size."},
        {"planes", 1, 10, 10, "Output image has 1 planes, the source 3."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image destination = constantImage(c.planes, c.rows, c.cols, 77);
        EXPECT_EQ(cropCopy(source, destination, 2, 2, 10, 10).getMsg(), c.text);
        const std::vector<unsigned short> out = samples(destination);
        EXPECT_EQ(std::count(out.begin(), out.end(), 77), static_cast<long>(out.size()));
    }
}

// The refusing allocator makes the crop fail. The image must keep its 30 columns and its last
// sample.
TEST(CropAndBlankTest, CropImageKeepsTheImageWhenMemoryFails) {
    Image image = makeImage(3, 20, 30, picture);
    auto record = std::make_shared<kestrune_test::AllocationRecord>();
    record->refuse = true;
    const kestrune_test::RecordingAllocator refusing(record);
    EXPECT_TRUE(cropImage(image, 0, 0, 10, 10, refusing).isError());
    EXPECT_EQ(image.cols(), 30);
    EXPECT_EQ(image.color(2)(19, 29), picture(2, 19, 29));
}

TEST(CropAndBlankTest, BlankOutsideZeroesAroundTheWindow) {
    // "window past the sides" spans columns -8 to 91, so every column is kept. Rows 0 to 14 are
    // kept and rows 15 to 47 are zeroed. The empty window zeroes everything.
    const struct {
        const char* what;
        int32_t cols, rows, x, y, w, h;
    } cases[] = {
        {"whole image", 64, 48, 0, 0, 64, 48},   {"letterbox", 64, 1080, 0, 100, 64, 880},
        {"window inside", 64, 48, 8, 5, 40, 30}, {"window past the sides", 64, 48, -8, -5, 100, 20},
        {"empty window", 64, 48, 10, 10, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image = makeImage(3, c.rows, c.cols, picture);
        blankOutside(image, c.x, c.y, c.w, c.h);
        int32_t wrong = 0;
        for (int32_t p = 0; p < 3; ++p) {
            for (int32_t r = 0; r < c.rows; ++r) {
                for (int32_t col = 0; col < c.cols; ++col) {
                    const bool inside = r >= c.y && r < c.y + c.h && col >= c.x && col < c.x + c.w;
                    wrong += image.color(p)(r, col) != (inside ? picture(p, r, col) : 0);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
