/*
 * Checks zok_hw on stripe mosaics, with the greens and blues worked out by hand for each decision.
 * It also checks that the green own-site samples survive the interpolation at several heights, and
 * that init given out-of-range domain and depth arguments still succeeds with the 16-bit log
 * domain.
 */
#include "nodes/bayer/engines/zok_hw.h"

#include <gtest/gtest.h>

#include <random>

#include "nodes/bayer/tests/ZokPlanes.h"

namespace {

using zok_test::Planes;

// Eight stripe values, one per column or per row, small enough for the 12-bit linear domain.
constexpr uint16_t kStripes[8] = {60, 120, 90, 180, 72, 156, 108, 132};

// Vertical stripes vary by column only and horizontal ones by row only; the engine runs with both
// conversions on.
void run_stripes(Planes& planes, bool vertical, uint32_t threshold) {
    planes.fill([vertical](uint32_t r, uint32_t c) { return kStripes[vertical ? c : r]; });
    zok_hw engine;
    ASSERT_EQ(engine.init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0, 0, 0, 12,
                          threshold),
              1);
    engine.run(1, 1);
}

TEST(ZokHw, DecisionsWorkedOutByHand) {
    Planes vertical(8, 8), averaged(8, 8), horizontal(8, 8);
    run_stripes(vertical, true, 0);
    run_stripes(averaged, true, 0xFFFFFFFFu);
    run_stripes(horizontal, false, 0);
    // Red site (2, 3): Gh 102, Gv 180 (as the Laplacians from the mosaic).
    EXPECT_EQ(vertical.green.at(2, 3), 180);
    // Threshold 0xFFFFFFFF forces the average of both estimates, (102 + 180) / 2 = 141. The
    // horizontal stripes transpose the case to the blue site (3, 2).
    EXPECT_EQ(averaged.green.at(2, 3), 141);
    EXPECT_EQ(horizontal.green.at(3, 2), 180);
    // Blue at the green site (1, 3) along its row: (2 (90 + 180 + 72) + 2 - 120 - 156) >> 2 =
    // 102; blue at the red site (2, 3) along the column from there: 102.
    EXPECT_EQ(vertical.blue.at(1, 3), 102);
    EXPECT_EQ(vertical.blue.at(2, 3), 102);
}

TEST(ZokHw, GreenSamplesComeBackAfterTheDecision) {
    for (const uint32_t rows : {4u, 6u, 8u, 10u}) {
        Planes planes(8, rows);
        std::mt19937 random(rows);
        planes.fill([&](uint32_t, uint32_t) { return static_cast<uint16_t>(random()); });
        zok_hw engine;
        ASSERT_EQ(
            engine.init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0, 1, 0, 16, 9),
            1);
        // The output conversion is off, so greens are compared in the internal domain, as lut_in
        // of the mosaic.
        engine.run(1, 0);
        for (uint32_t r = 0; r < rows; ++r) {
            // Green sites are those with r + c even, so each row starts at column r % 2.
            for (uint32_t c = (r % 2); c < 8; c += 2) {
                ASSERT_EQ(planes.green.at(r, c), engine.lut_in[planes.bayer.at(r, c)])
                    << rows << " rows, " << r << ", " << c;
            }
        }
    }
}

TEST(ZokHw, DomainArgumentsHaveNoEffect) {
    Planes planes(4, 4);
    zok_hw engine;
    ASSERT_EQ(engine.init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 3, 7, 2, 5, 0),
              1);
    EXPECT_EQ(engine.internal_domain, 1);
    EXPECT_EQ(engine.internal_max, 65535);
}

}  // namespace
