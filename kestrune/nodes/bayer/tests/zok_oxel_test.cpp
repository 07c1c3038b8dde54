#include "nodes/bayer/engines/zok_oxel.h"

#include <gtest/gtest.h>

#include <string>

#include "nodes/bayer/engines/zok_common.h"
#include "nodes/bayer/engines/zok_sharp.h"
#include "nodes/bayer/tests/ZokPlanes.h"

namespace {

using zok_test::Planes;

TEST(ZokSharp, BoundedProportionalCases) {
    struct Case {
        const char* what;
        int32_t a, b, p, q, x, expected;
    };
    const Case cases[] = {
        {"inside the guide range", 100, 200, 50, 150, 100, 150},
        {"guide equal to one side", 100, 200, 50, 150, 50, 120},
        {"guide at twice the mean", 100, 200, 50, 150, 200, 180},
        {"guide 0 with a positive mean", 100, 200, 50, 150, 0, 120},
        {"far guides 0, centre positive", 100, 200, 0, 0, 10, 180},
        {"all three 0: the neighbours' mean", 100, 200, 0, 0, 0, 150},
        {"limited to the maximum", 65535, 65535, 100, 100, 1000, 65535},
        {"decreasing guide", 100, 200, 150, 50, 75, 175},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zok::bounded_proportional(c.a, c.b, c.p, c.q, c.x, 65535), c.expected) << c.what;
    }
}

// Values below the log table's knee pass both tables unchanged, so the
// fixtures can be worked out in the linear values. Vertical stripes: the
// vertical estimate is exact and the vertical gradients vanish.
constexpr uint16_t kStripes[8] = {60, 120, 90, 180, 72, 156, 108, 132};

template <class Engine>
void run_stripes(Planes& planes, bool vertical, uint32_t threshold, uint8_t refine = 0) {
    planes.fill([vertical](uint32_t r, uint32_t c) { return kStripes[vertical ? c : r]; });
    Engine engine;
    ASSERT_EQ(engine.init(&planes.bayer, &planes.red, &planes.green, &planes.blue, threshold), 1);
    engine.refine = refine;
    engine.run(1, 1);
}

TEST(ZokOxel, DecisionsWorkedOutByHand) {
    // Red site (2, 3): Gh = (2 (90 + 72 + 180) + 2 - 120 - 156) >> 2 = 102, Gv = 180.
    Planes vertical(8, 8), averaged(8, 8), horizontal(8, 8);
    run_stripes<zok_oxel>(vertical, true, 0);
    run_stripes<zok_oxel>(averaged, true, 0xFFFFFFFFu);
    run_stripes<zok_oxel>(horizontal, false, 0);
    EXPECT_EQ(vertical.green.at(2, 3), 180);
    EXPECT_EQ(averaged.green.at(2, 3), 141);
    // Blue site (3, 2) of the transposed stripes: Gh = 180, Gv = 102.
    EXPECT_EQ(horizontal.green.at(3, 2), 180);
    // Blue at the green site (1, 3): (2 (180 + 90 + 72) + 2 - 90 - 72) >> 2 = 131; at the
    // red site (2, 3) along the column from there, guided by red 180: 131.
    EXPECT_EQ(vertical.blue.at(1, 3), 131);
    EXPECT_EQ(vertical.blue.at(2, 3), 131);
    EXPECT_EQ(vertical.red.at(2, 2), 120);
}

TEST(ZokOxel, RefinementPassChangesTheGreenSites) {
    Planes plain(8, 8), refined(8, 8);
    run_stripes<zok_oxel>(plain, true, 0, 0);
    run_stripes<zok_oxel>(refined, true, 0, 1);
    // Green site (2, 2): 90 - low-pass of green (120, 90, 180) = 130 + low-pass of
    // red (120, 120, 180) = 140.
    EXPECT_EQ(plain.red.at(2, 2), 120);
    EXPECT_EQ(refined.red.at(2, 2), 100);
    // The red site keeps its detail: d = 0 along the column.
    EXPECT_EQ(refined.green.at(2, 3), 180);
}

TEST(ZokSharp, DecisionsWorkedOutByHand) {
    // Red site (2, 3): Gh from the fallback, mean 138 of 120 and 156, t limited to
    // 0.2: (90 + 72) x 1.2 / 2 = 97.2 -> 97; Gv = 180.
    Planes vertical(8, 8), averaged(8, 8);
    run_stripes<zok_sharp>(vertical, true, 0);
    run_stripes<zok_sharp>(averaged, true, 0xFFFFFFFFu);
    EXPECT_EQ(vertical.green.at(2, 3), 180);
    EXPECT_EQ(averaged.green.at(2, 3), 139);
}

TEST(ZokSharp, GreenEstimatorsTakeTwoBeyondTheLeftEdge) {
    Planes planes(8, 8);
    // Row 0: G R G R ... with red 100 at column 1, 110 at column 3.
    planes.fill([](uint32_t r, uint32_t c) -> uint16_t {
        if (r == 0 && c == 1) {
            return 100;
        }
        if (r == 0 && c == 3) {
            return 110;
        }
        return 50;
    });
    zok_sharp sharp;
    zok_oxel oxel;
    for (zok_oxel* engine : {static_cast<zok_oxel*>(&sharp), &oxel}) {
        ASSERT_EQ(engine->init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0), 1);
    }
    // Sharp at (0, 1): p = q = m(0, 3) = 110, x = 100 below both: mean 110,
    // (50 + 50) x (1 - 10 / 110) / 2 = 45.45 -> 45. Mirrored to column 1 instead,
    // the mean would be 105 and the result 48.
    EXPECT_EQ(sharp.green_h(0, 1), 45);
    // The Laplacian mirrors -1 to 1: (2 (50 + 100 + 50) + 2 - 100 - 110) >> 2 = 48.
    EXPECT_EQ(oxel.green_h(0, 1), 48);
    // Colour slots: the filled plane's neighbours and the guide's.
    planes.red.at(2, 1) = 80;
    planes.red.at(2, 3) = 120;
    planes.green.at(2, 1) = 40;
    planes.green.at(2, 3) = 60;
    planes.green.at(2, 2) = 55;
    EXPECT_EQ(sharp.color_h(2, 2, planes.red, planes.green), 110);
    EXPECT_EQ(oxel.color_h(2, 2, planes.red, planes.green), 103);
}

TEST(ZokOxel, SizeRefusalsAndPlaneMismatch) {
    Planes planes(6, 4);
    planes.blue.height = 6;
    zok_sharp engine;
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine.init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Debayer Error:\tBlue component and Bayer pattern image must have the same "
              "dimension.\n ");
    Planes small(4, 2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine.init(&small.bayer, &small.red, &small.green, &small.blue, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("at least 4 x 4"), std::string::npos);
}

}  // namespace
