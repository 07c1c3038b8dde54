/*
 * Exercises Brovik::Resample, which resizes one 16-bit plane about the plane centres, with
 * arguments in the order destination, source, vertical scale, horizontal scale, vertical offset,
 * horizontal offset and verbosity. The tests cover the scale an identity pass keeps, where
 * interpolated positions fall and how they are weighted, the parameter limits it refuses without
 * writing, the zeroing of parts that fall outside the source, and the single timing line logged at
 * verbosity 1. Destinations start filled with a marker value, so any sample the call does not
 * write fails the comparison.
 */
#include "SarthIP/Resample.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/LogCapture.h"

namespace {

using Brovik::ImgAlignment;
using Plane = Brovik::matrix<unsigned short>;
using kestrune_test::body;
using kestrune_test::sharedCapture;

// Every plane in these tests is allocated from this one allocator.
const Oxel::Memory::StandardMemAllocator heap;

// Sets every sample to value, on a plane with the default alignment.
Plane filled(int32_t rows, int32_t cols, unsigned short value) {
    Plane plane(rows, cols, ImgAlignment(), heap);
    plane.fill(value);
    return plane;
}

// The column count comes from the first row, so the list needs at least one row and every row must
// be as long as the first.
Plane fromRows(const std::vector<std::vector<unsigned short>>& samples) {
    Plane plane(int32_t(samples.size()), int32_t(samples[0].size()), ImgAlignment(), heap);
    for (size_t r = 0; r < samples.size(); ++r) {
        for (size_t c = 0; c < samples[r].size(); ++c) {
            plane(int32_t(r), int32_t(c)) = samples[r][c];
        }
    }
    return plane;
}

std::vector<unsigned short> rowOf(const Plane& plane, int32_t r) {
    // Copies only cols samples from the row start, so any padding the alignment adds past the last
    // column stays out of the comparison.
    return std::vector<unsigned short>(plane.row(r), plane.row(r) + plane.cols());
}

// The full weight is 65535 * 65535 >> 16 = 65534, so an identity pass scales
// every sample by 65534 / 65536, rounded down.
TEST(ResampleTest, IdentityKeepsTheDocumentedScaleOf65534Over65536) {
    struct Case {
        unsigned short in;
        unsigned short out;
    };
    // Worked: 1000 * 65534 / 65536 = 999.97, so 999; 65535 gives 65533.00, so 65533; 1 drops to 0.
    for (const Case& c :
         {Case{0, 0}, Case{1, 0}, Case{1000, 999}, Case{32768, 32767}, Case{65535, 65533}}) {
        const Plane source = filled(7, 9, c.in);
        Plane destination = filled(7, 9, 4321);
        ASSERT_FALSE(Brovik::Resample(destination, source, 1.0, 1.0, 0.0, 0.0, 0).isError());
        for (int32_t r = 0; r < 7; ++r) {
            EXPECT_EQ(rowOf(destination, r), std::vector<unsigned short>(9, c.out)) << c.in;
        }
    }
}

TEST(ResampleTest, PositionsAndWeightsAboutTheCentres) {
    // Two columns enlarged (scale 2 about the centres): positions 0, 0.5 and 1; the middle
    // weight is trunc(0.5 * 65535) = 32767, the last column uses sx1 only.
    Plane wide = filled(1, 3, 1);
    // The destination is prefilled with 1, so the 0 in column 0 shows the call wrote it; 1000 *
    // 32767 / 65536 = 499.98 gives 499, and 1000 * 65534 / 65536 gives 999.
    ASSERT_FALSE(Brovik::Resample(wide, fromRows({{0, 1000}}), 1.0, 2.0, 0.0, 0.0, 0).isError());
    EXPECT_EQ(rowOf(wide, 0), (std::vector<unsigned short>{0, 499, 999}));

    // Nine columns halved: every destination column lands on an even source column.
    Plane half = filled(1, 5, 1);
    const Plane ramp = fromRows({{0, 100, 200, 300, 400, 500, 600, 700, 800}});
    ASSERT_FALSE(Brovik::Resample(half, ramp, 1.0, 0.5, 0.0, 0.0, 0).isError());
    // Each even column keeps its value scaled by 65534 / 65536 and rounded down: 200 becomes
    // 199.99, so 199, and 800 becomes 799.
    EXPECT_EQ(rowOf(half, 0), (std::vector<unsigned short>{0, 199, 399, 599, 799}));

    // Rows interpolate the same way; a horizontal offset of one sample moves
    // the source centre left and zeroes the column that falls outside.
    Plane shifted = filled(3, 3, 1);
    const Plane square = fromRows({{0, 0, 0}, {1000, 1000, 1000}, {2000, 2000, 2000}});
    // Each source row is constant, so only the scale shows in columns 1 and 2: 2000 * 65534 /
    // 65536 = 1999.94, so 1999; column 0 reads position -1.
    ASSERT_FALSE(Brovik::Resample(shifted, square, 1.0, 1.0, 0.0, 1.0, 0).isError());
    EXPECT_EQ(rowOf(shifted, 1), (std::vector<unsigned short>{0, 999, 999}));
    EXPECT_EQ(rowOf(shifted, 2), (std::vector<unsigned short>{0, 1999, 1999}));
}

TEST(ResampleTest, RefusesScalesAndLineLengthsWithoutWriting) {
    struct Case {
        double scaleY;
        double scaleX;
        int32_t cols;
        int32_t code;
        std::string message;
    };
    // Scales below 0.01 or above 100 give code 4 with a ParamErr text naming both scales; a
    // destination line longer than 16384 samples gives code 2 with a DataErr text.
    const Case cases[] = {
        {0.005, 1.0, 8, 4,
         "Failed: <ParamErr>  ScaleY=0.005, ScaleX=1.000 out of range [0.01 .. 100]"},
        {1.0, 100.5, 8, 4,
         "Failed: <ParamErr>  ScaleY=1.000, ScaleX=100.500 out of range [0.01 .. 100]"},
        {1.0, 1.0, 16385, 2,
         "Failed: <DataErr>  Destination image line lenght=16385 to large, Linit is 16384"},
    };
    for (const Case& c : cases) {
        const Plane source = filled(2, 8, 500);
        Plane destination = filled(2, c.cols, 7);
        const ErrorValue result =
            Brovik::Resample(destination, source, c.scaleY, c.scaleX, 0.0, 0.0, 0);
        EXPECT_TRUE(result.isError());
        EXPECT_EQ(result.getErrorCode(), c.code);
        EXPECT_EQ(result.getMsg(), c.message);
        // Row 1 still holding the marker 7 shows that a refused call leaves the destination
        // unwritten.
        EXPECT_EQ(rowOf(destination, 1), std::vector<unsigned short>(size_t(c.cols), 7));
    }
    // The largest line is accepted.
    Plane longest = filled(1, 16384, 7);
    // A line of exactly 16384 samples passes, so the limit is inclusive.
    EXPECT_FALSE(Brovik::Resample(longest, filled(1, 8, 500), 1.0, 1.0, 0.0, 0.0, 0).isError());
}

TEST(ResampleTest, SourceMovedOutsideClearsTheDestination) {
    const Plane source = filled(4, 4, 500);
    Plane destination = filled(4, 4, 7);
    const ErrorValue result = Brovik::Resample(destination, source, 1.0, 1.0, 0.0, 10.0, 0);
    EXPECT_TRUE(result.isError());
    // The error carries code 0, and the destination is still set to zero everywhere rather than
    // left at the marker.
    EXPECT_EQ(result.getErrorCode(), 0);
    EXPECT_EQ(result.getMsg(), "Resample: no destination column lies inside the source");
    for (int32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(rowOf(destination, r), std::vector<unsigned short>(4, 0));
    }

    // Rows moved outside are zero while the columns still lie inside.
    Plane rows = filled(4, 4, 7);
    // A vertical offset that pushes rows outside is not an error; only those rows become zero.
    ASSERT_FALSE(Brovik::Resample(rows, source, 1.0, 1.0, 10.0, 0.0, 0).isError());
    EXPECT_EQ(rowOf(rows, 3), std::vector<unsigned short>(4, 0));
}

TEST(ResampleTest, VerbosityOneLogsOnlyTheTime) {
    // Draining the capture first means the count below sees only what this call logs.
    sharedCapture().take();
    Plane destination = filled(3, 3, 0);
    ASSERT_FALSE(Brovik::Resample(destination, filled(5, 5, 100), 0.6, 0.6, 0.0, 0.0, 1).isError());
    const std::vector<std::string> lines = sharedCapture().take();
    // Verbosity 1 gives exactly one line, the elapsed time in milliseconds.
    ASSERT_EQ(lines.size(), 1u);
    const std::string text = body(lines[0]);
    EXPECT_NE(text.find("] DBG: time for Resample(): "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), " ms") << text;

    ASSERT_FALSE(Brovik::Resample(destination, filled(5, 5, 100), 0.6, 0.6, 0.0, 0.0, 0).isError());
    // At verbosity 0 the call logs nothing.
    EXPECT_TRUE(sharedCapture().take().empty());
}

}  // namespace
