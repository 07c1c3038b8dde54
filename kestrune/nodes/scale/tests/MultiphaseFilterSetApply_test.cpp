/*
 * Tests applyFilterSet and downscaleReferenceImplemenation with filter sets built in code. The
 * cases cover output sizes from the in and out steps, the one-tap identity, rounding and clamping
 * to 16 bits, edge repetition in both passes, refusals that leave the output untouched, rows far
 * wider than 16384, and extreme pivot and offset values. singlePhase builds a one-phase set by
 * hand with a constant pivot, while defaultThreeToTwo builds one from an integer 9-tap kernel
 * scaled by 512. An empty message from getMsg means success.
 */
#include "nodes/scale/MultiphaseFilterSetApply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "nodes/scale/tests/DownScaleNodeHarness.h"

namespace {

using namespace scale_test;

// One phase of taps given as doubles, pivot, steps 1:1 unless said otherwise.
MultiphaseFilterSet singlePhase(std::vector<double> taps, int32_t pivot, int32_t in = 1,
                                int32_t out = 1) {
    MultiphaseFilterSet set;
    set.mNumPhases = 1;
    set.mNumTabs = static_cast<int32_t>(taps.size());
    set.mInStep = in;
    set.mOutStep = out;
    // One row of mNumTabs coefficients, stored as doubles exactly as given with no scale factor.
    set.mFilters.initialize(1, set.mNumTabs, Brovik::ImgAlignment(), heap());
    for (size_t t = 0; t < taps.size(); ++t) {
        set.mFilters(0, static_cast<int32_t>(t)) = taps[t];
    }
    set.mHasConstantPivot = true;
    set.mPivot = pivot;
    set.mPivots = {pivot};
    set.mSteps = {1};
    return set;
}

MultiphaseFilterSet defaultThreeToTwo() {
    MultiphaseFilterSet set;
    // These taps sum to 512 (-10+21-23-10+401+187-77+30-7), so after dividing by 512 each phase
    // sums to one.
    const int32_t taps[9] = {-10, 21, -23, -10, 401, 187, -77, 30, -7};
    EXPECT_FALSE(set.setFrom3to2Kernel(9, taps, 512).isError());
    return set;
}

TEST(MultiphaseFilterSetApply, SizesAndIdentity) {
    const Image input = noiseImage(3, 21, 31);
    Image output;
    ASSERT_EQ(applyFilterSet(output, input, singlePhase({1.0}, 0)).getMsg(), "");
    EXPECT_TRUE(sameSamples(output, input));

    // 3001 columns give 3001×2/3 = 2000.67, cut to 2000. 2001 rows give exactly 1334.
    const Image large = constantImage(1, 2001, 3001, 1000);
    ASSERT_EQ(applyFilterSet(output, large, defaultThreeToTwo()).getMsg(), "");
    EXPECT_EQ(output.cols(), 2000);
    EXPECT_EQ(output.rows(), 1334);
    // The kernels sum to 1: a flat field stays flat.
    EXPECT_EQ(output.color(0)(700, 1000), 1000);

    Image none;
    // An input with no planes is not an error; the output simply has no planes either.
    ASSERT_EQ(applyFilterSet(output, none, defaultThreeToTwo()).getMsg(), "");
    EXPECT_EQ(output.colors(), 0);
}

TEST(MultiphaseFilterSetApply, RoundsClampsAndRepeatsTheEdges) {
    const struct {
        double coefficient;
        unsigned short sample;
        unsigned short expected;
    } cases[] = {{0.49, 1, 0}, {0.5, 1, 1}, {2.0, 40000, 65535}, {-1.0, 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coefficient);
        Image output;
        ASSERT_EQ(applyFilterSet(output, constantImage(1, 1, 1, c.sample),
                                 singlePhase({c.coefficient}, 0))
                      .getMsg(),
                  "");
        EXPECT_EQ(output.color(0)(0, 0), c.expected);
    }
    // Three taps centred on each sample of a one-row ramp: the ends read their own
    // sample again, and the column pass triples the single row.
    const Image ramp = makeImage(1, 1, 4, [](int32_t, int32_t, int32_t c) {
        return static_cast<unsigned short>(100 * (c + 1));
    });
    Image output;
    // Row pass with pivot 1: 100+100+200 = 400, then 600, 900, and 300+400+400 = 1100. The column
    // pass reads the single row three times, giving 1200, 1800, 2700 and 3300.
    ASSERT_EQ(applyFilterSet(output, ramp, singlePhase({1.0, 1.0, 1.0}, 1)).getMsg(), "");
    EXPECT_EQ(samples(output), (std::vector<unsigned short>{1200, 1800, 2700, 3300}));
}

TEST(MultiphaseFilterSetApply, RefusesWhatCannotBeApplied) {
    Image output = constantImage(1, 2, 2, 7);
    MultiphaseFilterSet empty;
    // The output keeps its 2×2 size because the set is refused before any write.
    EXPECT_EQ(applyFilterSet(output, constantImage(1, 4, 4, 1), empty).getMsg(),
              "invalid filter set\n  - filter set is empty");
    EXPECT_EQ(output.cols(), 2);  // untouched

    // An output axis no plane can hold is refused before anything is allocated.
    const MultiphaseFilterSet up = singlePhase({1.0}, 0, 1, 1024);
    // 2097153 columns × 1024 = 2147484672, one step past 2147483647.
    EXPECT_EQ(applyFilterSet(output, constantImage(1, 1, 2097153, 1), up).getMsg(),
              "a filtered row of 2147484672 samples is more than a plane can hold (2147483647)");
    EXPECT_EQ(output.cols(), 2);

    Brovik::matrix<unsigned short> plane(2, 2, Brovik::ImgAlignment(), heap());
    plane.fill(9);
    EXPECT_EQ(
        downscaleReferenceImplemenation(plane, constantImage(1, 4, 4, 1).color(0), empty).getMsg(),
        "downscaleReferenceImplemenation:\n  - invalid filter set\n  - filter set is empty");
    // Unlike applyFilterSet, the reference implementation zero-fills its plane when it refuses, so
    // the 9 becomes 0.
    EXPECT_EQ(plane(1, 1), 0);  // zero-filled
}

// Rows of any length a plane holds are filtered: no limit of 16384 samples.
TEST(MultiphaseFilterSetApply, WideRowsAreFiltered) {
    MultiphaseFilterSet threeToTwo;
    const int32_t taps[9] = {-10, 21, -23, -10, 401, 187, -77, 30, -7};
    ASSERT_EQ(threeToTwo.setFrom3to2Kernel(9, taps, 512).getMsg(), "");
    const MultiphaseFilterSet up = singlePhase({1.0}, 0, 1, 1024);
    const struct {
        const MultiphaseFilterSet& set;
        int32_t cols;
        int32_t expectedCols;
    } cases[] = {
        {up, 17, 17408},
        {up, 40, 40960},
        {threeToTwo, 24577, 16384},
        {threeToTwo, 30000, 20000},
        {threeToTwo, 61440, 40960},
    };
    for (const auto& c : cases) {
        Image output;
        ASSERT_EQ(applyFilterSet(output, constantImage(1, 2, c.cols, 5000), c.set).getMsg(), "")
            << c.cols;
        ASSERT_EQ(output.cols(), c.expectedCols);
        const std::vector<unsigned short> all = samples(output);
        // Every output sample must keep the flat value 5000, so no stretch of a wide row is
        // skipped or left unwritten.
        EXPECT_EQ(std::count(all.begin(), all.end(), 5000), static_cast<long>(all.size()))
            << c.cols;
    }
}

// Large pivots, offsets and steps keep every position inside the input.
TEST(MultiphaseFilterSetApply, ExtremePlacementsStayInside) {
    // Taps {1, 0} make each output equal to the sample under its first tap, so the check reads
    // where positions clamp.
    MultiphaseFilterSet set = singlePhase({1.0, 0.0}, 2147483647, 1024, 1);
    set.mCoordOffset = -2147483647;
    Image output;
    const Image input = makeImage(1, 2048, 2048, [](int32_t, int32_t r, int32_t c) {
        return static_cast<unsigned short>(r + c);
    });
    ASSERT_EQ(applyFilterSet(output, input, set).getMsg(), "");
    // 2048 columns at an in step of 1024 leave 2 output columns.
    EXPECT_EQ(output.cols(), 2);
    EXPECT_EQ(output.color(0)(1, 1), 0);  // clamped to the first sample
}

}  // namespace
