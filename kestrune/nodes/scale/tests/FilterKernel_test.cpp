/*
 * Checks how FilterKernel designs multiphase integer kernels. It compares golden coefficients for
 * known ratios and checks that an x:y design has y phases whose steps sum to x. It also checks
 * that each phase's taps sum to kOne and that phase centroids land on their offsets. Further tests
 * cover how the iteration limit and tolerance control centroid correction, the rnd and lanczos
 * helpers, the wide-sum flag, refusal of empty sizes, and that a stored design gives the same
 * result when asked for again. The helpers copy a phase or the step array into vectors so results
 * compare by value.
 */
#include "nodes/scale/engines/FilterKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// Copies mNumTabs taps starting at kernel(p); p must be below mNumPhases.
std::vector<int32_t> phase(const FilterKernel& set, int32_t p) {
    return std::vector<int32_t>(set.kernel(p), set.kernel(p) + set.mNumTabs);
}

// Copies one step per phase, mNumPhases entries in all.
std::vector<int32_t> steps(const FilterKernel& set) {
    return std::vector<int32_t>(set.steps(), set.steps() + set.mNumPhases);
}

// Sets mIterationLimit and mTolerance before design because design reads them. A failed design is
// only recorded as an expectation failure, and the set is returned anyway.
FilterKernel designed(int32_t taps, int32_t x, int32_t y, int32_t sharpness,
                      int32_t iterations = 100) {
    FilterKernel set;
    set.mIterationLimit = iterations;
    set.mTolerance = 0.001;
    EXPECT_TRUE(set.design(taps, x, y, sharpness, 0));
    return set;
}

struct GoldenCase {
    const char* what;
    int32_t taps, x, y, sharpness;
    std::vector<std::vector<int32_t>> phases;
};

TEST(FilterKernelTest, DesignsTheKnownKernels) {
    // Each inner vector is one phase, and every row sums to 4096. For example,
    // 139-678+518+4138+518-678+139 = 4096, and 85-130-115+3129+1507-540+160 = 4096 for the first
    // 3:2 phase.
    const GoldenCase cases[] = {
        {"1:1, 7 taps, 100", 7, 1, 1, 100, {{139, -678, 518, 4138, 518, -678, 139}}},
        {"1:1, 9 taps, 100", 9, 1, 1, 100, {{-221, 272, -912, 602, 4614, 602, -912, 272, -221}}},
        {"1:1, 7 taps, 10", 7, 1, 1, 10, {{121, -324, 451, 3600, 451, -324, 121}}},
        {"3:2, 7 taps, 100",
         7,
         3,
         2,
         100,
         {{85, -130, -115, 3129, 1507, -540, 160}, {-19, 171, -525, 1284, 3340, 46, -201}}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FilterKernel set = designed(c.taps, c.x, c.y, c.sharpness);
        ASSERT_EQ(set.mNumPhases, static_cast<int32_t>(c.phases.size()));
        // The centre tap is taps/2: index 3 for 7 taps and 4 for 9.
        EXPECT_EQ(set.mCenter, c.taps / 2);
        for (size_t p = 0; p < c.phases.size(); ++p) {
            EXPECT_EQ(phase(set, static_cast<int32_t>(p)), c.phases[p]) << "phase " << p;
        }
    }
}

struct RatioCase {
    int32_t x, y;
    std::vector<int32_t> steps;
};

// Each entry lists the expected per-phase steps, y of them summing to x. For example, 15:4 gives
// 3+4+4+4 = 15.
const RatioCase kRatios[] = {
    {1, 1, {1}},
    {3, 2, {1, 2}},
    {7, 5, {1, 1, 2, 1, 2}},
    {45, 32, {}},  // 32 steps checked by their sum and count of twos
    {5, 4, {1, 1, 1, 2}},
    {2, 1, {2}},
    {3, 1, {3}},
    {15, 4, {3, 4, 4, 4}},
    {8, 5, {1, 2, 1, 2, 2}},
    {5, 3, {1, 2, 2}},
    {7, 4, {1, 2, 2, 2}},
    {16, 9, {1, 2, 2, 2, 1, 2, 2, 2, 2}},
    {9, 5, {1, 2, 2, 2, 2}},
};

TEST(FilterKernelTest, StepPatternsAndSumsOfEveryRatio) {
    for (const RatioCase& r : kRatios) {
        for (int32_t taps : {7, 9}) {
            for (int32_t sharpness : {10, 100, 300, 500}) {
                SCOPED_TRACE(testing::Message() << r.x << ":" << r.y << " taps " << taps
                                                << " sharpness " << sharpness);
                const FilterKernel set = designed(taps, r.x, r.y, sharpness);
                ASSERT_EQ(set.mNumPhases, r.y);
                const std::vector<int32_t> s = steps(set);
                // Holds for every ratio, taps count and sharpness, including 45:32 whose pattern
                // is not spelled out.
                EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0), r.x);
                if (!r.steps.empty()) {
                    EXPECT_EQ(s, r.steps);
                } else {
                    // 13 twos and 19 ones make 32 steps summing to 26+19 = 45, matching both the
                    // phase count and x.
                    EXPECT_EQ(std::count(s.begin(), s.end(), 2), 13);
                    EXPECT_EQ(std::count(s.begin(), s.end(), 1), 19);
                }
                for (int32_t p = 0; p < set.mNumPhases; ++p) {
                    const std::vector<int32_t> k = phase(set, p);
                    // Every phase sums exactly to kOne, so a flat input passes through at its own
                    // level whatever the sharpness.
                    EXPECT_EQ(std::accumulate(k.begin(), k.end(), 0), FilterKernel::kOne)
                        << "phase " << p;
                }
            }
        }
    }
}

// The centroid of each phase lands on its offset: 3:2 at 0.25 and 0.75, 5:4 at
// 0.125 to 0.875, 15:4 at 1.375, 2.125, 1.875, 1.625 (relative to the base sample).
TEST(FilterKernelTest, CentroidsFollowThePhaseOffsets) {
    // The expected offset of phase p is its centroid measured from the centre tap, in input
    // samples.
    const struct {
        int32_t x, y;
        std::vector<double> offsets;
    } cases[] = {
        {3, 2, {0.25, 0.75}},
        {5, 4, {0.125, 0.375, 0.625, 0.875}},
        {15, 4, {1.375, 2.125, 1.875, 1.625}},
        {2, 1, {0.5}},
        {3, 1, {1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ":" << c.y);
        const FilterKernel set = designed(7, c.x, c.y, 100);
        for (int32_t p = 0; p < c.y; ++p) {
            const std::vector<int32_t> k = phase(set, p);
            double moment = 0;
            for (int32_t i = 0; i < 7; ++i) {
                moment += i * k[static_cast<size_t>(i)];
            }
            // Traced on the golden 3:2 phase 0: the moment is -130-230+9387+6028-2700+960 = 13315,
            // and 13315/4096 - 3 ≈ 0.2507, which is within 0.002 of 0.25.
            EXPECT_NEAR(moment / FilterKernel::kOne - set.mCenter,
                        c.offsets[static_cast<size_t>(p)], 0.002)
                << "phase " << p;
        }
    }
    // The two 3:2 phases are no mirror images of each other.
    const FilterKernel set = designed(7, 3, 2, 100);
    // Reversing phase 1 gives {-201, 46, 3340, 1284, -525, 171, -19}, which is not phase 0, so
    // each phase is designed for its own offset.
    std::vector<int32_t> mirrored = phase(set, 1);
    std::reverse(mirrored.begin(), mirrored.end());
    EXPECT_NE(phase(set, 0), mirrored);
}

TEST(FilterKernelTest, IterationLimitZeroDesignsInOnePass) {
    // One pass is what a design gives that accepts any centroid error.
    const FilterKernel once = designed(7, 45, 32, 100, 0);
    FilterKernel anyError;
    anyError.mIterationLimit = 100;
    anyError.mTolerance = 1e9;
    ASSERT_TRUE(anyError.design(7, 45, 32, 100, 0));
    const FilterKernel corrected = designed(7, 45, 32, 100, 100);
    bool corrections = false;
    for (int32_t p = 0; p < 32; ++p) {
        EXPECT_EQ(phase(once, p), phase(anyError, p)) << "phase " << p;
        corrections = corrections || phase(once, p) != phase(corrected, p);
    }
    EXPECT_TRUE(corrections);
}

TEST(FilterKernelTest, RoundsHalfAwayFromZeroAndWindows) {
    // rnd rounds halves away from zero on both signs, and values below a half go toward zero.
    EXPECT_EQ(FilterKernel::rnd(2.5), 3);
    EXPECT_EQ(FilterKernel::rnd(-2.5), -3);
    EXPECT_EQ(FilterKernel::rnd(2.49), 2);
    EXPECT_EQ(FilterKernel::rnd(-0.4), 0);
    EXPECT_DOUBLE_EQ(FilterKernel::lanczos(0.0, 1.0, 3.5), 1.0);
    EXPECT_DOUBLE_EQ(FilterKernel::lanczos(3.5, 1.0, 3.5), 0.0);
    EXPECT_DOUBLE_EQ(FilterKernel::lanczos(-4.0, 1.0, 3.5), 0.0);
    // The arguments 1.0×0.5 and -2.0×0.25 both have magnitude 0.5, and the test expects equal
    // window values for them.
    EXPECT_NEAR(FilterKernel::lanczos(1.0, 0.5, 3.0), FilterKernel::lanczos(-2.0, 0.25, 3.0),
                1e-15);
}

TEST(FilterKernelTest, WideSumsFlaggedForVerySharpKernels) {
    // For 5:4 with 7 taps the flag is off at sharpness 100 and on at 410.
    EXPECT_FALSE(designed(7, 5, 4, 100).needsWideSums());
    EXPECT_FALSE(designed(9, 45, 32, 100).needsWideSums());
    EXPECT_TRUE(designed(7, 5, 4, 410).needsWideSums());
}

TEST(FilterKernelTest, NoKernelsForEmptySizes) {
    FilterKernel set;
    // Zero taps or a y of 0 make design return false and leave the set empty.
    EXPECT_FALSE(set.design(0, 3, 2, 100, 0));
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.design(7, 3, 0, 100, 0));
    EXPECT_TRUE(set.empty());
}

}  // namespace

// Sits outside the anonymous namespace. Between the two identical requests come another sharpness,
// another ratio and a one-pass design of the same ratio and sharpness. The final request with
// limit 100 must still equal a fresh design, while the one-pass result must differ, so a stored
// design answers only a request it matches.
TEST(FilterKernelTest, ADesignAgainIsTheSameWhateverCameBetween) {
    // Designs are kept for the next kernel asking the same: one asked again
    // after others (another sharpness, ratio or iteration limit) is unchanged.
    const FilterKernel first = designed(9, 45, 32, 150);
    FilterKernel reused;
    ASSERT_TRUE(reused.design(9, 45, 32, 60, 0));
    ASSERT_TRUE(reused.design(9, 3, 2, 150, 0));
    reused.mIterationLimit = 0;
    ASSERT_TRUE(reused.design(9, 45, 32, 150, 0));
    const FilterKernel onePass = designed(9, 45, 32, 150, 0);
    reused.mIterationLimit = 100;
    ASSERT_TRUE(reused.design(9, 45, 32, 150, 0));
    ASSERT_EQ(reused.mNumPhases, 32);
    EXPECT_EQ(steps(reused), steps(first));
    EXPECT_EQ(reused.needsWideSums(), first.needsWideSums());
    bool onePassDiffers = false;
    for (int32_t p = 0; p < 32; ++p) {
        EXPECT_EQ(phase(reused, p), phase(first, p)) << "phase " << p;
        onePassDiffers = onePassDiffers || phase(onePass, p) != phase(first, p);
    }
    EXPECT_TRUE(onePassDiffers);
}
