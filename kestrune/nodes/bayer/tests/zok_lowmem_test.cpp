/*
 * Tests the row-pair ZOK engines zok_lowmem and zok_mix_lowmem and the shared pieces in
 * zok_common: the edge index table, the green and colour estimators of each variant, their
 * row-batched forms, the direction rule, and whole runs on stripe mosaics with results worked out
 * by hand. Other tests call the engines' estimator slots directly, check size refusals and buffer
 * reuse on repeated init, and compare the fused run with split_bayer, run(0, 0) and
 * apply_output_lut in sequence. The last two show that caller-supplied output rows and a ring of
 * work rows give exactly the samples of full planes.
 */
#include "nodes/bayer/engines/zok_lowmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nodes/bayer/engines/zok_common.h"
#include "nodes/bayer/engines/zok_mix_lowmem.h"
#include "nodes/bayer/tests/ZokPlanes.h"

namespace {

using zok_test::Planes;

// fill_index_table writes eight entries per even position, 4 n in all. The first six run from two
// before the position to three after it, reflected about 0 at the start; past the end they are
// taken again from the pair two before. So n = 4 at position 2 gives 0 1 2 3 0 1.
TEST(ZokIndexTable, GroupsMirrorAtTheStartAndRepeatAtTheEnd) {
    struct Case {
        uint32_t n;
        std::vector<std::vector<uint16_t>> groups;  // first six entries per even position
    };
    const Case cases[] = {
        {4, {{2, 1, 0, 1, 2, 3}, {0, 1, 2, 3, 0, 1}}},
        {6, {{2, 1, 0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}, {2, 3, 4, 5, 2, 3}}},
        {8, {{2, 1, 0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}, {2, 3, 4, 5, 6, 7}, {4, 5, 6, 7, 4, 5}}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> table(4 * c.n, 0xFFFF);
        zok::fill_index_table(table.data(), c.n);
        for (size_t g = 0; g < c.groups.size(); ++g) {
            const std::vector<uint16_t> got(table.begin() + 8 * g, table.begin() + 8 * g + 6);
            EXPECT_EQ(got, c.groups[g]) << "n " << c.n << " position " << 2 * g;
        }
    }
}

// The arguments are two greens, two far samples of the target's colour, the centre sample and the
// maximum. The 1A Laplacian is (2 (g1 + g2 + p) + 2 - p1 - p2) >> 2, so 100, 200, 50, 70, 60 gives
// 602 >> 2 = 150; results are clamped to 0 and to the maximum.
TEST(ZokEstimators, GreenEstimatesPerVariant) {
    using Green = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    struct Case {
        const char* what;
        Green green;
        int32_t g1, g2, p1, p2, p, expected;
    };
    // 1B takes the rounded average (g1 + g2 + 1) >> 1 when p is not strictly between p1 and p2,
    // equality included, so p = 60 against 60 and 70 gives 151; otherwise it takes the Laplacian,
    // 155. mix-1A interpolates in proportion to p's place between p1 and p2, 100 + 100 (20 - 10) /
    // (30 - 10) = 150, and uses the Laplacian, 160, when p lies outside.
    const Case cases[] = {
        {"1A Laplacian", zok::Estimators1A::green, 100, 200, 50, 70, 60, 150},
        {"1A Laplacian below 0", zok::Estimators1A::green, 0, 0, 65535, 65535, 0, 0},
        {"1A Laplacian above max", zok::Estimators1A::green, 65535, 65535, 0, 0, 65535, 65535},
        {"1B extremum on equality", zok::Estimators1B::green, 100, 201, 60, 70, 60, 151},
        {"1B between", zok::Estimators1B::green, 100, 200, 10, 90, 60, 155},
        {"mix-1A extremum", zok::EstimatorsMix1A::green, 100, 200, 10, 30, 40, 160},
        {"mix-1A proportional", zok::EstimatorsMix1A::green, 100, 200, 10, 30, 20, 150},
        {"mix-1A equal far samples", zok::EstimatorsMix1A::green, 100, 200, 100, 100, 100, 150},
        {"mix-1B average 510", zok::EstimatorsMix1B::green, 510, 510, 400, 400, 800, 510},
        {"mix-1B average 511", zok::EstimatorsMix1B::green, 511, 511, 400, 400, 800, 611},
        {"mix-1B average 1022", zok::EstimatorsMix1B::green, 1022, 1022, 400, 400, 800, 1122},
        {"mix-1B average 1023", zok::EstimatorsMix1B::green, 1023, 1023, 400, 400, 800, 1223},
        {"mix-1B graded below 0", zok::EstimatorsMix1B::green, 600, 600, 65535, 65535, 0, 0},
        {"mix-1B proportional", zok::EstimatorsMix1B::green, 100, 200, 30, 10, 25, 125},
        {"mix-1C as mix-1B", zok::EstimatorsMix1C::green, 1022, 1022, 400, 400, 800, 1122},
    };
    // At an extremum mix-1B adds none, half or all of the correction (2 p - p1 - p2) / 4 = 200 as
    // the green average passes 510 and 1022, giving 510, 611, 1122 and 1223. Its proportional form
    // also takes p1 above p2: 100 + 100 (25 - 30) / (10 - 30) = 125.
    for (const Case& c : cases) {
        EXPECT_EQ(c.green(c.g1, c.g2, c.p1, c.p2, c.p, 65535), c.expected) << c.what;
    }
}

// The colour forms take two samples of the wanted colour, the guide at those two sites and at the
// target, and the maximum. The colour difference is (2 (a1 + a2 + q) + 2 - q1 - q2) >> 2, so 100,
// 200, 50, 50, 80 gives 662 >> 2 = 165.
TEST(ZokEstimators, ColourEstimatesPerVariant) {
    using Color = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    struct Case {
        const char* what;
        Color color;
        int32_t a1, a2, q1, q2, q, expected;
    };
    // The proportional forms give 100 + 100 (80 - 40) / (120 - 40) = 150, and with q1 above q2,
    // 100 + 100 (60 - 120) / (40 - 120) = 175. mix-1C's strong form, (6 (a1 + a2 + 1) + 5 (2 q -
    // q1 - q2)) / 12, gives 2106 / 12 = 175 here and clamps to 0 when negative.
    const Case cases[] = {
        {"1A colour difference", zok::Estimators1A::color, 100, 200, 50, 50, 80, 165},
        {"1B colour difference", zok::Estimators1B::color, 100, 200, 40, 120, 80, 150},
        {"colour difference above max", zok::Estimators1A::color, 65535, 65535, 0, 0, 65535, 65535},
        {"mix-1A guide extremum", zok::EstimatorsMix1A::color, 100, 200, 50, 50, 80, 165},
        {"mix-1A proportional", zok::EstimatorsMix1A::color, 100, 200, 40, 120, 80, 150},
        {"mix-1B proportional", zok::EstimatorsMix1B::color, 100, 200, 120, 40, 60, 175},
        {"mix-1C strong", zok::EstimatorsMix1C::color, 100, 200, 50, 50, 80, 175},
        {"mix-1C strong below 0", zok::EstimatorsMix1C::color, 0, 0, 1000, 1000, 0, 0},
        {"mix-1C proportional", zok::EstimatorsMix1C::color, 100, 200, 40, 120, 80, 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color(c.a1, c.a2, c.q1, c.q2, c.q, 65535), c.expected) << c.what;
    }
}

// The row-at-a-time forms must give exactly the per-value formulas.
TEST(ZokEstimators, BatchedFormulasEqualTheScalarOnes) {
    using Scalar = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    struct Case {
        zok::Formula formula;
        Scalar scalar;
    };
    const Case cases[] = {
        {zok::Formula::green_1a, zok::Estimators1A::green},
        {zok::Formula::green_1b, zok::Estimators1B::green},
        {zok::Formula::green_mix_1a, zok::EstimatorsMix1A::green},
        {zok::Formula::green_mix_1b, zok::EstimatorsMix1B::green},
        {zok::Formula::color_difference, zok::Estimators1A::color},
        {zok::Formula::color_mix_1a, zok::EstimatorsMix1A::color},
        {zok::Formula::color_mix_1c, zok::EstimatorsMix1C::color},
        {zok::Formula::oxel, zok::OxelKernels::green},
        {zok::Formula::sharp, zok::SharpKernels::green},
    };
    const size_t n = 4099;  // not a multiple of any vector width
    // Five sample rows; the formulas read every other sample.
    std::vector<uint16_t> rows[5];
    std::mt19937 random(5);
    // The corners are both ends of the range, the 510/511 and 1022/1023 steps of mix-1B, and
    // values beyond the 4095 maximum, so the steps and the clamping are compared too.
    const int32_t corners[] = {0, 1, 510, 511, 1022, 1023, 65534, 65535};
    for (std::vector<uint16_t>& row : rows) {
        row.assign(2 * n, 0);
        for (size_t i = 0; i < n; ++i) {
            // Mostly small ranges so that equal and in-between values occur.
            const uint32_t pick = random() % 4;
            row[2 * i] = static_cast<uint16_t>(pick == 0   ? corners[random() % 8]
                                               : pick == 1 ? random() % 65536
                                                           : 1000 + random() % 8);
            row[2 * i + 1] = static_cast<uint16_t>(random());
        }
    }
    const uint16_t* const in[5] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(),
                                   rows[4].data()};
    std::vector<int32_t> out(n);
    for (const Case& c : cases) {
        for (const int32_t max : {4095, 65535}) {
            // apply_cells runs one formula over n cells read from five rows. Row k feeds the k-th
            // scalar argument, so cell i is compared with the scalar on the i-th even sample of
            // each row.
            zok::apply_cells(c.formula, in, out.data(), n, max);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(out[i], c.scalar(in[0][2 * i], in[1][2 * i], in[2][2 * i], in[3][2 * i],
                                           in[4][2 * i], max))
                    << static_cast<int>(c.formula) << " at " << i;
            }
        }
    }
}

// decide_direction gives 2 when |h - v| is below the threshold, otherwise 1 when h is larger and 0
// when v is larger or equal. So 9, 5 gives 1 at threshold 4 but 2 at threshold 5, and 5, 5 gives 0
// at threshold 0.
TEST(ZokEstimators, DecisionRule) {
    struct Case {
        int32_t h, v, threshold;
        uint8_t flag;
    };
    const Case cases[] = {
        {5, 5, 0, 0}, {5, 5, 1, 2},       {9, 5, 0, 1},       {5, 9, 0, 0},          {9, 5, 4, 1},
        {9, 5, 5, 2}, {0, 1700000, 0, 0}, {1700000, 0, 0, 1}, {5, 9, 2147483647, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zok::decide_direction(c.h, c.v, c.threshold), c.flag)
            << c.h << " " << c.v << " " << c.threshold;
    }
}

// Vertical stripes: the vertical estimate is exact and the vertical
// gradients vanish, so every decision goes vertical unless the threshold
// averages.
constexpr uint16_t kStripes[8] = {1000, 2000, 1500, 3000, 1200, 2600, 1800, 2200};

struct StripeCase {
    const char* name;
    bool mix;
    uint8_t variant;
    uint32_t threshold;
    // Expected green at the red site (2, 3) of the vertical stripes.
    uint16_t green_at_red_2_3;
};

class ZokLowmemStripes : public testing::TestWithParam<StripeCase> {};

// The variant is set after init. The own-site samples of columns 3, 2 and 4 must come back
// unchanged.
TEST_P(ZokLowmemStripes, GreenAtARedSiteWorkedOutByHand) {
    const StripeCase& s = GetParam();
    Planes planes(8, 8);
    planes.fill([](uint32_t, uint32_t c) { return kStripes[c]; });
    std::unique_ptr<zok_lowmem> engine =
        s.mix ? std::make_unique<zok_mix_lowmem>() : std::make_unique<zok_lowmem>();
    ASSERT_EQ(engine->init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0, 0, 0, 16,
                           s.threshold),
              1);
    engine->variant = s.variant;
    engine->run(1, 1);
    // 1A averages 1700 and 3000 to 2350, and 1B averages 1350 and 3000 to 2175. mix-1A and mix-1C
    // also give 2350, and mix-1B stays vertical at threshold 100.
    EXPECT_EQ(planes.green.at(2, 3), s.green_at_red_2_3);
    // Own-site samples stay.
    EXPECT_EQ(planes.red.at(2, 3), 3000);
    EXPECT_EQ(planes.green.at(2, 2), 1500);
    EXPECT_EQ(planes.blue.at(3, 4), 1200);
}

// Gh at (2, 3): Laplacian (2 (1500 + 1200 + 3000) + 2 - 2000 - 2600) >> 2 = 1700, or for
// 1B at its extremum the average (1500 + 1200 + 1) >> 1 = 1350; Gv = 3000.
INSTANTIATE_TEST_SUITE_P(Decisions, ZokLowmemStripes,
                         testing::Values(StripeCase{"1A vertical", false, 0, 0, 3000},
                                         StripeCase{"1A averaged", false, 0, 0xFFFFFFFFu, 2350},
                                         StripeCase{"1B vertical", false, 1, 0, 3000},
                                         StripeCase{"1B averaged", false, 1, 0x80000000u, 2175},
                                         StripeCase{"mix-1A averaged", true, 0, 0xFFFFFFFFu, 2350},
                                         StripeCase{"mix-1B vertical", true, 1, 100, 3000},
                                         StripeCase{"mix-1C averaged", true, 2, 0xFFFFFFFFu, 2350}),
                         [](const testing::TestParamInfo<StripeCase>& info) {
                             // Spaces and hyphens become underscores for the gtest parameter
                             // names.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == ' ' || ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// Transposed stripes: with threshold 0 the decision at a blue site takes the row estimate, which
// is exact.
TEST(ZokLowmem, HorizontalStripesDecideHorizontally) {
    Planes planes(8, 8);
    planes.fill([](uint32_t r, uint32_t) { return kStripes[r]; });
    zok_lowmem engine;
    ASSERT_EQ(engine.init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0, 0, 0, 16, 0),
              1);
    engine.variant = 0;
    engine.run(1, 1);
    // Blue site (3, 2): Gh = 3000, Gv = (2 (1500 + 1200 + 3000) + 2 - 2000 - 2600) >> 2 = 1700.
    EXPECT_EQ(planes.green.at(3, 2), 3000);
}

TEST(ZokLowmem, ColourAlongTheChosenDirectionWorkedOutByHand) {
    Planes planes(8, 8);
    planes.fill([](uint32_t, uint32_t c) { return kStripes[c]; });
    zok_lowmem engine;
    ASSERT_EQ(engine.init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0, 0, 0, 16, 0),
              1);
    engine.variant = 0;
    engine.run(1, 1);
    // Blue at the green site (1, 3): (2 (1500 + 1200 + 3000) + 2 - 1500 - 1200) >> 2 = 2175
    // (greens at the blue sites decided vertically: 1500, 1200); red there 3000. Blue at
    // the red site (2, 3) along the column from those: 2175.
    EXPECT_EQ(planes.blue.at(1, 3), 2175);
    // Column 3 holds red at rows 0 and 2, both 3000, so red at (1, 3) comes to 3000.
    EXPECT_EQ(planes.red.at(1, 3), 3000);
    EXPECT_EQ(planes.blue.at(2, 3), 2175);
}

// Calls the estimator slots directly on the split planes, so each formula is checked at one site
// without a full run. Both engines use the same planes, which only lowmem splits.
TEST(ZokLowmem, VirtualSlotsGiveTheVariantFormulas) {
    Planes planes(8, 8);
    planes.fill([](uint32_t, uint32_t c) { return kStripes[c]; });
    zok_lowmem lowmem;
    zok_mix_lowmem mix;
    for (zok_lowmem* engine : {&lowmem, static_cast<zok_lowmem*>(&mix)}) {
        ASSERT_EQ(
            engine->init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0, 0, 0, 16, 0),
            1);
    }
    lowmem.split_bayer();
    // Each even position owns eight index entries, so position 2 starts at offset 8.
    const uint16_t* rows = lowmem.row_index.data() + 4 * 2;
    // Starting one entry further shifts the group so that column 3 sits where column 2 would.
    const uint16_t* cols = lowmem.col_index.data() + 4 * 2 + 1;  // target column 3
    lowmem.variant = 0;
    EXPECT_EQ(lowmem.green_h(rows, cols, planes.red, planes.green), 1700);
    EXPECT_EQ(lowmem.green_v(rows, cols, planes.red, planes.green), 3000);
    lowmem.variant = 1;
    EXPECT_EQ(lowmem.green_h(rows, cols, planes.red, planes.green), 1350);
    mix.variant = 1;
    // mix-1B at this extremum: the green average 1350 is above 1022, so the full correction of 350
    // is added, giving 1700.
    EXPECT_EQ(mix.green_h(rows, cols, planes.red, planes.green), 1700);
    // Colour slots at the green site (2, 2) of the red plane, guide green:
    // (2 (2000 + 3000 + 1500) + 2 - 0 - 0) >> 2 with zeros at the red sites' greens.
    const uint16_t* at2 = lowmem.col_index.data() + 4 * 2;
    EXPECT_EQ(lowmem.color_h(rows, at2, planes.red, planes.green), 3250);
    // mix: the guide (0, 1500, 0) is an extremum, so the colour difference as well;
    // mix-1C the strong estimate (6 (5001) + 5 (3000)) / 12 = 3750.
    EXPECT_EQ(mix.color_h(rows, at2, planes.red, planes.green), 3250);
    mix.variant = 2;
    EXPECT_EQ(mix.color_h(rows, at2, planes.red, planes.green), 3750);
    // The gradient and diagonal slots; with threshold 0 they always take the pair
    // across the smaller difference.
    EXPECT_EQ(lowmem.green_grad(rows, at2, planes.green), 0);
    planes.green.at(2, 1) = 400;
    planes.green.at(2, 3) = 600;
    planes.green.at(1, 2) = 1000;
    planes.green.at(3, 2) = 1000;
    // The vertical pair 1000, 1000 differs by 0, against 200 for the pair 400, 600, so its
    // average, 1000, is taken.
    EXPECT_EQ(lowmem.green_grad(rows, at2, planes.green), 1000);
    planes.red.at(1, 1) = 100;
    planes.red.at(3, 3) = 900;
    planes.red.at(1, 3) = 500;
    planes.red.at(3, 1) = 501;
    // The pair 500, 501 differs by 1, against 800 for the other diagonal, so its average is taken
    // with the half rounded up, 501.
    EXPECT_EQ(lowmem.color_diag(rows, at2, planes.red), 501);
}

// zok_mix_lowmem refuses width 2, height 6, width 5, height 9, an empty image, width 65536 and
// height 65538. Each refusal returns 0 and prints a line starting with the given prefix; rfind at
// position 0 tests only the start of the text.
TEST(ZokLowmem, SizeRefusals) {
    struct Case {
        uint32_t width, height;
    };
    const Case cases[] = {{2, 8}, {4, 6}, {5, 8}, {4, 9}, {0, 0}, {65536, 8}, {4, 65538}};
    for (const Case& c : cases) {
        DebayerPlane plane;
        plane.width = c.width;
        plane.height = c.height;
        plane.stride = 2 * c.width;
        DebayerPlane r = plane, g = plane, b = plane;
        zok_mix_lowmem engine;
        testing::internal::CaptureStdout();
        const int result = engine.init(&plane, &r, &g, &b, 0, 1, 0, 16, 0);
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, 0) << c.width << " x " << c.height;
        EXPECT_EQ(text.rfind("Debayer Error:\tBayer pattern image of ", 0), 0u) << text;
    }
}

// A second init on the same planes and settings must reuse lut_in and h_rows, so their data
// pointers stay the same.
TEST(ZokLowmem, RepeatedInitKeepsBuffersAndTables) {
    Planes planes(8, 8);
    zok_mix_lowmem engine;
    ASSERT_EQ(engine.init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0, 1, 0, 16, 0),
              1);
    const uint16_t* table = engine.lut_in.data();
    const int32_t* ring = engine.h_rows.data();
    ASSERT_EQ(engine.init(&planes.bayer, &planes.red, &planes.green, &planes.blue, 0, 1, 0, 16, 0),
              1);
    EXPECT_EQ(engine.lut_in.data(), table);
    EXPECT_EQ(engine.h_rows.data(), ring);
}

// run converts the mosaic and the planes a row pair at a time, interleaved
// with the stages: it must give what the whole-image passes around a bare run
// give, for every variant, both internal domains and the smallest heights.
TEST(ZokLowmem, RowPairConversionsEqualTheWholeImagePasses) {
    struct Domain {
        uint8_t internal, bits;
    };
    // Log at 16 bits, linear at 12 bits, where the split limits larger samples, and linear at 16
    // bits.
    const Domain domains[] = {{1, 16}, {0, 12}, {0, 16}};
    const uint32_t sizes[][2] = {{4, 8}, {8, 10}, {34, 18}};
    for (const auto& size : sizes) {
        for (const Domain& domain : domains) {
            // Engine variants 0 and 1 are zok_lowmem 1A and 1B; 2 to 4 are zok_mix_lowmem with
            // variants 0 to 2.
            for (int engine_variant = 0; engine_variant < 5; ++engine_variant) {
                std::unique_ptr<zok_lowmem> fused, whole;
                if (engine_variant < 2) {
                    fused = std::make_unique<zok_lowmem>();
                    whole = std::make_unique<zok_lowmem>();
                } else {
                    fused = std::make_unique<zok_mix_lowmem>();
                    whole = std::make_unique<zok_mix_lowmem>();
                }
                Planes a(size[0], size[1]), b(size[0], size[1]);
                std::mt19937 random(size[0] * 100 + size[1]);
                // Values above 12 bits too, which the split limits.
                a.fill([&](uint32_t, uint32_t) { return static_cast<uint16_t>(random()); });
                // b takes a's mosaic view, so both engines start from the same samples.
                b.bayer = a.bayer;
                for (zok_lowmem* e : {fused.get(), whole.get()}) {
                    Planes& p = e == fused.get() ? a : b;
                    ASSERT_EQ(e->init(&p.bayer, &p.red, &p.green, &p.blue, 0, domain.internal, 0,
                                      domain.bits, 100),
                              1);
                    e->variant = static_cast<uint8_t>(engine_variant < 2 ? engine_variant
                                                                         : engine_variant - 2);
                }
                // The fused run does its own conversions. The reference does the same work as
                // three passes around a run with both conversions off.
                fused->run(1, 1);
                whole->split_bayer();
                whole->run(0, 0);
                whole->apply_output_lut();
                EXPECT_EQ(a.output(), b.output())
                    << size[0] << " x " << size[1] << " domain " << int(domain.internal) << "/"
                    << int(domain.bits) << " engine " << engine_variant;
            }
        }
    }
}

// With output rows set, run writes rows [first, end) and nothing else into
// the targets (a stripe's neighbours own the rest), the same samples the
// default run leaves in its own planes, mapped or not.
TEST(ZokLowmem, OutputRowsGetTheKeptRowsOnly) {
    constexpr uint32_t kWidth = 34, kHeight = 18, kPad = 3, kGuard = 0xBEEF;
    struct Case {
        uint8_t internal, bits;
        int convert_output;
        uint32_t first, end;
    };
    // The cases are the whole image, a middle stripe, a stripe from row 3, a single row without
    // output conversion, the last row alone and the first two rows.
    const Case cases[] = {{1, 16, 1, 0, kHeight}, {0, 12, 1, 4, 14},  {1, 16, 1, 3, 8},
                          {0, 12, 0, 6, 7},       {0, 16, 1, 17, 18}, {1, 16, 0, 0, 2}};
    for (const Case& c : cases) {
        for (uint8_t variant = 0; variant < 3; ++variant) {
            Planes kept(kWidth, kHeight), whole(kWidth, kHeight);
            std::mt19937 random(variant + 7 * c.first);
            kept.fill([&](uint32_t, uint32_t) { return static_cast<uint16_t>(random() & 4095); });
            whole.bayer = kept.bayer;
            // One guard row above and below the kept rows, and padding.
            const size_t stride = kWidth + kPad;
            const uint32_t rows = c.end - c.first;
            std::vector<uint16_t> targets[3];
            zok_lowmem::OutputRows out;
            for (int k = 0; k < 3; ++k) {
                // Each target holds rows + 2 rows of 37 samples filled with the guard. The plane
                // pointer starts one row in, so target row 1 is image row first.
                targets[k].assign(stride * (rows + 2), kGuard);
                out.planes[k] = targets[k].data() + stride;
                // Strides are given in bytes.
                out.strides[k] = stride * sizeof(uint16_t);
            }
            out.first = c.first;
            out.end = c.end;
            zok_mix_lowmem a, b;
            ASSERT_EQ(a.init(&kept.bayer, &kept.red, &kept.green, &kept.blue, 0, c.internal, 0,
                             c.bits, 100),
                      1);
            ASSERT_EQ(b.init(&whole.bayer, &whole.red, &whole.green, &whole.blue, 0, c.internal, 0,
                             c.bits, 100),
                      1);
            a.variant = b.variant = variant;
            // a writes into the targets, while b writes into its own planes as the reference.
            a.set_output_rows(out);
            a.run(1, c.convert_output);
            b.run(1, c.convert_output);
            const DebayerPlane* expected[3] = {&whole.red, &whole.green, &whole.blue};
            for (int k = 0; k < 3; ++k) {
                for (uint32_t r = 0; r < rows + 2; ++r) {
                    for (uint32_t col = 0; col < stride; ++col) {
                        // Only target rows 1 to rows, below column kWidth, may change; the padding
                        // columns and both guard rows must keep kGuard.
                        const bool inside = r >= 1 && r <= rows && col < kWidth;
                        const uint16_t want =
                            inside ? expected[k]->at(c.first + r - 1, col) : kGuard;
                        ASSERT_EQ(targets[k][r * stride + col], want)
                            << "rows " << c.first << "-" << c.end << " variant " << int(variant)
                            << " plane " << k << " at " << r << ", " << col;
                    }
                }
            }
            // Cleared, the engine writes its own planes again.
            a.clear_output_rows();
            Planes again(kWidth, kHeight);
            again.bayer = kept.bayer;
            // After clearing, a is initialised again on fresh planes and must then match the
            // reference planes in full.
            ASSERT_EQ(a.init(&again.bayer, &again.red, &again.green, &again.blue, 0, c.internal, 0,
                             c.bits, 100),
                      1);
            a.run(1, c.convert_output);
            EXPECT_EQ(again.output(), whole.output());
        }
    }
}

// With a ring the work planes hold kRingRows rows only: the output rows are
// those of full planes, rows past the ring and the reflected edge rows
// included. A run that is told not to split splits all the same, as the ring
// cannot hold the caller's planes.
TEST(ZokLowmem, RingOfWorkRowsGivesTheRowsOfFullPlanes) {
    constexpr uint32_t kWidth = 26;
    for (uint32_t height : {8u, 16u, 18u, 40u, 66u}) {
        for (uint8_t variant = 0; variant < 3; ++variant) {
            for (int convert_output : {0, 1}) {
                // mix-1C runs in the linear internal domain, the other variants in log.
                const uint8_t internal = variant == 2 ? 0 : 1;
                // The ring planes allocate kRingRows rows, but their views are given the full
                // height below, so the engine sees full-size planes whose storage holds only the
                // ring.
                Planes whole(kWidth, height), ring(kWidth, zok_lowmem::kRingRows);
                std::mt19937 random(height + 3 * variant);
                whole.fill([&](uint32_t, uint32_t) { return static_cast<uint16_t>(random()); });
                ring.bayer = whole.bayer;
                for (DebayerPlane* p : {&ring.red, &ring.green, &ring.blue}) {
                    p->height = height;
                }
                std::vector<uint16_t> targets[3];
                zok_lowmem::OutputRows out;
                for (int k = 0; k < 3; ++k) {
                    targets[k].assign(static_cast<size_t>(kWidth) * height, 0);
                    out.planes[k] = targets[k].data();
                    out.strides[k] = kWidth * sizeof(uint16_t);
                }
                out.first = 0;
                out.end = height;
                out.ring = true;
                zok_mix_lowmem a, b;
                ASSERT_EQ(a.init(&ring.bayer, &ring.red, &ring.green, &ring.blue, 0, internal, 0,
                                 16, 100),
                          1);
                ASSERT_EQ(b.init(&whole.bayer, &whole.red, &whole.green, &whole.blue, 0, internal,
                                 0, 16, 100),
                          1);
                a.variant = b.variant = variant;
                a.set_output_rows(out);
                // b runs once on full planes, as the reference for both runs of a.
                b.run(1, convert_output);
                const DebayerPlane* expected[3] = {&whole.red, &whole.green, &whole.blue};
                for (int convert_input : {1, 0}) {
                    // The targets are cleared before each run, so each run must write every sample
                    // itself.
                    for (std::vector<uint16_t>& target : targets) {
                        std::fill(target.begin(), target.end(), 0);
                    }
                    a.run(convert_input, convert_output);
                    for (int k = 0; k < 3; ++k) {
                        for (uint32_t r = 0; r < height; ++r) {
                            for (uint32_t c = 0; c < kWidth; ++c) {
                                ASSERT_EQ(targets[k][r * kWidth + c], expected[k]->at(r, c))
                                    << "height " << height << " variant " << int(variant)
                                    << " split " << convert_input << " plane " << k << " at " << r
                                    << ", " << c;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
