/*
 * Tests the 16-bit DeBayer engine, using one const instance shared by all tests. The full-size
 * in-place methods take a GRBG work image and fill its three planes; they are checked for
 * invariants: flat input stays flat, variants agree bit for bit, extremes stay in range and
 * missing planes throw. The static green, red/blue, sharpening and cross-talk steps are traced on
 * small fixtures with worked numbers. The half-size, very simple and border-expansion operations
 * write into a separate output and are checked for their failure messages and for leaving that
 * output untouched on failure. The last test rebuilds the in-place methods row by row through
 * Engine::Rows and requires identical planes.
 */
#include "nodes/bayer/engines/DeBayer16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/tests/TestAllocators.h"
#include "core/tests/ThrownMessage.h"
#include "nodes/bayer/engines/CrossTalkTable.h"
#include "nodes/bayer/engines/DebayerNearestRel12bitOrig.h"
#include "nodes/bayer/tests/MosaicImages.h"

namespace {

using bayer_test::copyOf;
using bayer_test::fillAll;
using bayer_test::flatWork;
using bayer_test::Image;
using bayer_test::isFlat;
using bayer_test::makeImage;
using bayer_test::randomWork;
using bayer_test::samePlanes;
using bayer_test::workImage;
using kestrune_test::thrownMessage;
using Engine = DeBayer<16>;

// The lambdas below call member methods on this const object. The single steps are static and are
// called through Engine.
const Engine engine;
// Used as a gain and as a weight, to see how non-numbers are refused or mapped to 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct InPlaceMethod {
    const char* name;
    // Wraps one method with its fixed arguments, threshold 128 throughout, so every method can be
    // run on an image alone.
    std::function<ErrorValue(Image&)> run;
};

const std::vector<InPlaceMethod>& inPlaceMethods() {
    // Built once on first use. NearestRel12bitOrig is a free function, not an engine member, and
    // runs here with its default limit, which caps directional greens at 4095.
    static const std::vector<InPlaceMethod> methods = {
        {"Q50", [](Image& i) { return engine.DebayerQ50(i, 128, false); }},
        {"NearestRel", [](Image& i) { return engine.DebayerNearestRel(i, 128); }},
        {"NearestRelFast", [](Image& i) { return engine.DebayerNearestRelFast(i, 128); }},
        {"Laplace", [](Image& i) { return engine.DebayerLaplace(i, 128); }},
        {"NearestRelXTalk", [](Image& i) { return engine.DebayerNearestRelXTalk(i, 128, true); }},
        {"NearestRel12bitOrig", [](Image& i) { return DebayerNearestRel12bitOrig(i, 128); }},
    };
    return methods;
}

// A flat mosaic comes back as three flat planes, at every size down to one
// sample (the 12-bit methods take a 12-bit value).
TEST(DeBayer16Test, FlatMosaicStaysFlatUnderEveryFullSizeMethod) {
    // The odd counts and the single-sample image reach the border code, where a colour has no
    // neighbour on one or both sides.
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{12, 10}, {6, 6}, {4, 8}, {2, 2},
                                                            {1, 1},   {5, 7}, {7, 2}, {3, 9}};
    for (const InPlaceMethod& method : inPlaceMethods()) {
        for (const auto& [rows, cols] : sizes) {
            Image image = flatWork(rows, cols, 4000);
            ASSERT_FALSE(method.run(image).isError());
            EXPECT_TRUE(isFlat(image, 4000)) << method.name << " " << rows << "x" << cols;
        }
    }
}

TEST(DeBayer16Test, FlatMosaicStaysFlatUnderHalfSizeBilinearAndHalfSize) {
    // An 8 x 10 mosaic gives a 4 x 5 output. With gain 1 the offset 256 cancels: (31000 - 256) * 1
    // + 256 = 31000.
    Image mosaic = makeImage(1, 8, 10);
    mosaic.color(0).fill(31000);
    Image bilinear = makeImage(3, 4, 5);
    ASSERT_FALSE(engine.DebayerBilinearHalf(bilinear, mosaic, 1.0, 1.0, 1.0, 256).isError());
    EXPECT_TRUE(isFlat(bilinear, 31000));
    Image half = makeImage(3, 4, 5);
    ASSERT_FALSE(engine.DebayerHalfSize(half, mosaic).isError());
    EXPECT_TRUE(isFlat(half, 31000));
}

TEST(DeBayer16Test, NearestRelFastEqualsNearestRelBitForBit) {
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{64, 48}, {17, 23}, {6, 6}, {5, 5}};
    uint32_t seed = 1;
    for (const auto& [rows, cols] : sizes) {
        // Thresholds 0 and 1 << 30 push the choice to its two extremes, while 128 and 5000 sit
        // between them. The seed grows with every run, so no two images repeat.
        for (int threshold : {0, 128, 5000, 1 << 30}) {
            Image plain = randomWork(rows, cols, seed++);
            Image fast = copyOf(plain);
            ASSERT_FALSE(engine.DebayerNearestRel(plain, threshold).isError());
            ASSERT_FALSE(engine.DebayerNearestRelFast(fast, threshold).isError());
            EXPECT_TRUE(samePlanes(plain, fast)) << rows << "x" << cols << " t=" << threshold;
        }
    }
}

// At limit 65535 the 12-bit engine is NearestRel on 16-bit data: nothing wraps.
TEST(DeBayer16Test, NearestRel12bitOrigAtLimit65535EqualsNearestRel) {
    for (int threshold : {0, 128, 1 << 30}) {
        Image reference = randomWork(40, 36, 7 + threshold);
        Image twelveBit = copyOf(reference);
        ASSERT_FALSE(engine.DebayerNearestRel(reference, threshold).isError());
        // The third argument is the limit; 65535 admits every 16-bit value. The seed depends on
        // the threshold only to vary the data.
        ASSERT_FALSE(DebayerNearestRel12bitOrig(twelveBit, threshold, 65535).isError());
        EXPECT_TRUE(samePlanes(reference, twelveBit)) << threshold;
    }
}

// Green at red site (4, 5) of a flat 1000 field with green raised to 2000 at
// (3, 5) only ("spot": every activity ties at 2000) or along all of row 3
// ("row": horizontal 0, vertical 2000). A4 = 1250, Ah = 1000, Av = 1500.
Image greenFixture(bool wholeRow) {
    return workImage(10, 10, [wholeRow](int32_t r, int32_t c) {
        // (c & 1) == 1 picks the green sites of row 3, which is a blue/green row of GRBG. Column 5
        // of row 3 lies directly above the red site (4, 5).
        const bool raised = r == 3 && (wholeRow ? (c & 1) == 1 : c == 5);
        return static_cast<uint16_t>(raised ? 2000 : 1000);
    });
}

TEST(DeBayer16Test, GreenStepsChooseByThresholdAndTieRules) {
    using Step = std::function<void(Image&, int)>;
    const Step q50 = [](Image& i, int t) { Engine::GreenQ50(i, t); };
    const Step nearestRel = [](Image& i, int t) { Engine::GreenNearestRel(i, t); };
    const Step fast = [](Image& i, int t) { Engine::GreenNearestRelFast(i, t); };
    const Step laplace = [](Image& i, int t) { Engine::GreenLaplace(i, t); };
    const Step orig = [](Image& i, int t) { GreenNearestRel12bitOrig(i, t); };
    struct Case {
        const char* name;
        Step step;
        bool wholeRow;
        int threshold;
        uint16_t expected;
    };
    // In the row fixture the horizontal activity is 0 and the vertical 2000, so t0 and t1 still
    // pick Ah = 1000. Only t2001, above both, falls back to A4 = 1250. In the spot fixture |Hg -
    // Vg| is 0, so for Q50 any positive threshold gives A4.
    const Case cases[] = {
        // NearestRel: the threshold bounds each activity; equal activities go vertical.
        {"nearestRel spot t0", nearestRel, false, 0, 1500},
        {"nearestRel spot t2000", nearestRel, false, 2000, 1500},
        {"nearestRel spot t2001", nearestRel, false, 2001, 1250},
        {"nearestRel row t0", nearestRel, true, 0, 1000},
        {"nearestRel row t1", nearestRel, true, 1, 1000},
        {"nearestRel row t2001", nearestRel, true, 2001, 1250},
        {"fast spot t0", fast, false, 0, 1500},
        {"fast row t2001", fast, true, 2001, 1250},
        {"orig spot t0", orig, false, 0, 1500},
        {"orig row t0", orig, true, 0, 1000},
        {"orig row t2001", orig, true, 2001, 1250},
        // Q50: the threshold bounds |Hg - Vg|; ties take Av.
        {"q50 spot t0", q50, false, 0, 1500},
        {"q50 spot t1", q50, false, 1, 1250},
        {"q50 row t0", q50, true, 0, 1000},
        {"q50 row t2000", q50, true, 2000, 1000},
        {"q50 row t2001", q50, true, 2001, 1250},
        // Laplace looks at the centre colour only, flat here.
        {"laplace t0", laplace, true, 0, 1500},
        {"laplace t1", laplace, true, 1, 1250},
    };
    for (const Case& test : cases) {
        Image image = greenFixture(test.wholeRow);
        test.step(image, test.threshold);
        // Only the green plane at red site (4, 5) is inspected.
        EXPECT_EQ(image.color(1)(4, 5), test.expected) << test.name;
    }
}

// Red at green site (0, 2) between red samples 500 and 700; the greens are
// 900 left, Gc in the centre, 1100 right.
Image redFixture(uint16_t centreGreen, uint16_t leftGreen = 900, uint16_t rightGreen = 1100,
                 uint16_t leftRed = 500, uint16_t rightRed = 700) {
    // Row 0 of GRBG reads G R G R, so (0, 2) is a green site between red sites (0, 1) and (0, 3).
    // At those red sites the green plane holds the neighbours' greens.
    Image image = flatWork(4, 6, 1000);
    image.color(1)(0, 1) = leftGreen;
    image.color(1)(0, 2) = centreGreen;
    image.color(1)(0, 3) = rightGreen;
    image.color(0)(0, 1) = leftRed;
    image.color(0)(0, 3) = rightRed;
    return image;
}

TEST(DeBayer16Test, RedBlueEstimates) {
    using Step = std::function<void(Image&)>;
    const Step ratio = [](Image& i) { Engine::RedBlueRatio(i); };
    const Step orig = [](Image& i) { RedBlueRatio12bitOrig(i); };
    const Step q50 = [](Image& i) { Engine::RedBlueQ50(i); };
    const Step laplace = [](Image& i) { Engine::RedBlueLaplace(i); };
    struct Case {
        const char* name;
        Step step;
        // Each case owns its fixture image, which the step modifies in place, so the loop below
        // takes cases by non-const reference.
        Image image;
        uint16_t expected;
    };
    // The ratio estimates average the plain red mean, (500 + 700) / 2 = 600, with one neighbour's
    // red scaled by (Gc + 1) / (Gn + 1). With 950 on the left, the left green differs from Gc by
    // 50 against 100 on the right, so the left red 500 is the one scaled.
    Case cases[] = {
        // Equal green differences take the right neighbour: (600 + 1001*700/1101) / 2.
        {"ratio tie", ratio, redFixture(1000), 618},
        {"orig tie", orig, redFixture(1000), 618},
        // The left green is closer: (600 + 1001*500/951) / 2.
        {"ratio left", ratio, redFixture(1000, 950), 563},
        // Gc equal to the neighbour mean gives exactly (s + 1) >> 1.
        {"q50 mean", q50, redFixture(1000, 1000, 1000, 501, 700), 601},
        {"q50 clamp", q50, redFixture(65535, 0, 0, 65535, 65535), 65535},
        // 600 - (900 - 2000 + 1100) / 2
        {"laplace", laplace, redFixture(1000), 600},
        {"laplace bright centre", laplace, redFixture(1400), 1000},
    };
    // For Q50 with Gc at the neighbour mean, s = 501 + 700 = 1201 and (1201 + 1) >> 1 = 601. For
    // Laplace with Gc 1400, 600 - (900 - 2800 + 1100) / 2 = 600 + 400 = 1000.
    for (Case& test : cases) {
        test.step(test.image);
        EXPECT_EQ(test.image.color(0)(0, 2), test.expected) << test.name;
    }
}

// The 12-bit engine limits directional greens to 4095 but not its four-neighbour mean.
TEST(DeBayer16Test, NearestRel12bitOrigLimitsOnlyDirectionalGreens) {
    for (int threshold : {0, 1 << 30}) {
        // 5000 does not fit in 12 bits. Threshold 0 forces a directional green, which is limited
        // to 4095. 1 << 30 exceeds every activity, so the four-neighbour mean is used and keeps
        // 5000.
        Image image = flatWork(8, 8, 5000);
        ASSERT_FALSE(DebayerNearestRel12bitOrig(image, threshold).isError());
        EXPECT_EQ(image.color(1)(4, 5), threshold == 0 ? 4095 : 5000) << threshold;
    }
}

TEST(DeBayer16Test, MissingPlanesThrowTheFirstAbsentColour) {
    // The message names the first absent plane: a one-plane image lacks colour 1, a two-plane
    // image lacks colour 2, and an empty image lacks colour 0. These failures are thrown, not
    // returned.
    for (int32_t colors : {1, 2}) {
        const std::string expected = "color " + std::to_string(colors) + " does not exist";
        for (const InPlaceMethod& method : inPlaceMethods()) {
            Image image = makeImage(colors, 6, 6);
            EXPECT_EQ(thrownMessage([&] { (void)method.run(image); }), expected) << method.name;
        }
        Image image = makeImage(colors, 6, 6);
        EXPECT_EQ(thrownMessage([&] { (void)engine.SeparateBayerColors(image); }), expected);
    }
    Image none;
    EXPECT_EQ(thrownMessage([&] { (void)engine.DebayerQ50(none, 0, false); }),
              "color 0 does not exist");
}

TEST(DeBayer16Test, CopyAndExpandReturnTheirFailuresWithTheirNameInFront) {
    // Unlike the in-place methods, these two return their failure, with their name and "\n  - " in
    // front of the inner message.
    Image onePlane = makeImage(1, 4, 4);
    EXPECT_EQ(engine.CopyBayerToRGB(onePlane).getMsg(),
              "CopyBayerToRGB failed\n  - color 1 does not exist");
    Image none;
    Image target;
    EXPECT_EQ(engine.ExpandBorder4Pixel(none, target, bayer_test::heap()).getMsg(),
              "ExpandBorder4Pixel failed\n  - color 0 does not exist");
    const Image source = makeImage(1, 6, 6);
    // While this object lives, the expansion below is expected to fail. Only the prefix is pinned,
    // so the inner message may be anything.
    kestrune_test::HeapFailure noMemory;
    const ErrorValue failure = engine.ExpandBorder4Pixel(source, target, bayer_test::heap());
    EXPECT_TRUE(failure.isError());
    EXPECT_EQ(failure.getMsg().rfind("ExpandBorder4Pixel failed\n  - ", 0), 0u) << failure.getMsg();
}

TEST(DeBayer16Test, CopyBayerToRgbCopiesPlaneZeroIntoBoth) {
    Image image = makeImage(3, 4, 6);
    image.color(0).fill(77);
    image.color(1).fill(1);
    image.color(2).fill(2);
    ASSERT_FALSE(engine.CopyBayerToRGB(image).isError());
    EXPECT_TRUE(isFlat(image, 77));
}

TEST(DeBayer16Test, ExpandBorder4PixelMirrorsWithoutRepeatingTheEdge) {
    Image source = makeImage(1, 6, 6);
    for (int32_t r = 0; r < 6; ++r) {
        for (int32_t c = 0; c < 6; ++c) {
            source.color(0)(r, c) = static_cast<uint16_t>(r * 10 + c);
        }
    }
    Image target;
    // The target gets three planes with four samples more on each side: 6 + 8 = 14. Mirroring
    // skips the edge sample. Target row 0 is source row -4, which maps to source row 4, target row
    // 8. Target row 13 is source row 9, which folds about row 5 to row 1, target row 5. Hence
    // plane(0, 0) is source (4, 4) = 44.
    ASSERT_FALSE(engine.ExpandBorder4Pixel(source, target, bayer_test::heap()).isError());
    ASSERT_EQ(target.colors(), 3);
    ASSERT_EQ(target.rows(), 14);
    ASSERT_EQ(target.cols(), 14);
    const auto& plane = target.color(0);
    for (int32_t i = 0; i < 14; ++i) {
        EXPECT_EQ(plane(0, i), plane(8, i)) << i;
        EXPECT_EQ(plane(i, 0), plane(i, 8)) << i;
        EXPECT_EQ(plane(13, i), plane(5, i)) << i;
    }
    for (int32_t r = 0; r < 6; ++r) {
        for (int32_t c = 0; c < 6; ++c) {
            EXPECT_EQ(plane(r + 4, c + 4), source.color(0)(r, c));
        }
    }
    EXPECT_EQ(plane(0, 0), 44);  // mirrored in both directions
}

// A source narrower than the border is mirrored again and again: a 2x2 cell
// tiles the whole target, keeping the GRBG phase.
TEST(DeBayer16Test, ExpandBorder4PixelFoldsSmallSources) {
    // With one row, every target row reads source row 0. Three columns fold to 0, 1, 2, 1 with
    // period 4, and the four-sample border makes target column c land on entry c % 4. So column 3,
    // source column -1, reads source column 1.
    for (const auto& [rows, cols] : std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {1, 3}}) {
        Image source = makeImage(1, rows, cols);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                source.color(0)(r, c) = static_cast<uint16_t>(1 + r * 10 + c);
            }
        }
        Image target;
        ASSERT_FALSE(engine.ExpandBorder4Pixel(source, target, bayer_test::heap()).isError());
        ASSERT_EQ(target.rows(), rows + 8);
        for (int32_t r = 0; r < rows + 8; ++r) {
            for (int32_t c = 0; c < cols + 8; ++c) {
                static const int32_t kThreeWide[4] = {0, 1, 2, 1};
                const int32_t sr = rows == 1 ? 0 : r % 2;
                const int32_t sc = cols == 2 ? c % 2 : kThreeWide[c % 4];
                EXPECT_EQ(target.color(0)(r, c), source.color(0)(sr, sc)) << r << "," << c;
            }
        }
    }
}

// Output pixel (i, j) of the half-size operations from the input cell
// Gr = M(2i, 2j), R = M(2i, 2j+1), B = M(2i+1, 2j), Gb = M(2i+1, 2j+1).
Image cellMosaic(int32_t outRows, int32_t outCols, uint16_t greenRed, uint16_t red, uint16_t blue,
                 uint16_t greenBlue) {
    // Even mosaic rows read Gr R and odd rows read B Gb, so every 2 x 2 cell holds the same four
    // values.
    Image mosaic = makeImage(1, 2 * outRows, 2 * outCols);
    for (int32_t r = 0; r < 2 * outRows; ++r) {
        for (int32_t c = 0; c < 2 * outCols; ++c) {
            const bool even = (r & 1) == 0;
            mosaic.color(0)(r, c) =
                (c & 1) == 0 ? (even ? greenRed : blue) : (even ? red : greenBlue);
        }
    }
    return mosaic;
}

TEST(DeBayer16Test, SeparateHalfWeightsAndModes) {
    constexpr uint16_t kGreenRed = 1000;
    constexpr uint16_t kGreenBlue = 3001;
    struct Case {
        double weight;
        bool alternating;
        uint16_t evenRow;
        uint16_t oddRow;
    };
    // The green mix is weight * Gr + (1 - weight) * Gb in 13-bit fixed point, truncated: weight
    // 0.25 gives (3001 * 6144 + 1000 * 2048) >> 13 = 2500. Alternating mode swaps the roles on odd
    // rows. Weight 0 takes Gr on even rows and Gb on odd ones; weight 1 does the reverse.
    const Case cases[] = {
        {0.5, false, 2000, 2000},  // (Gb + Gr) >> 1, no rounding term
        {1.0, false, kGreenRed, kGreenRed},
        {0.0, false, kGreenBlue, kGreenBlue},
        {0.25, false, (kGreenBlue * 6144 + kGreenRed * 2048) >> 13,
         (kGreenBlue * 6144 + kGreenRed * 2048) >> 13},
        {0.5, true, 2000, 2000},
        {0.0, true, kGreenRed, kGreenBlue},
        {1.0, true, kGreenBlue, kGreenRed},
    };
    for (const Case& test : cases) {
        // Three output rows: the last of an odd count is written too.
        const Image mosaic = cellMosaic(3, 2, kGreenRed, 7, 9, kGreenBlue);
        Image output = makeImage(3, 3, 2);
        // Filling with 1 makes any output sample left unwritten visible.
        fillAll(output, [](int32_t, int32_t) { return uint16_t(1); });
        ASSERT_FALSE(
            engine.DebayerSeparateHalf(output, mosaic, test.weight, test.alternating).isError());
        for (int32_t i = 0; i < 3; ++i) {
            for (int32_t j = 0; j < 2; ++j) {
                EXPECT_EQ(output.color(1)(i, j), (i & 1) == 0 ? test.evenRow : test.oddRow)
                    << test.weight << " " << test.alternating << " row " << i;
                // Red and blue come straight from the cell, whatever the weight.
                EXPECT_EQ(output.color(0)(i, j), 7);
                EXPECT_EQ(output.color(2)(i, j), 9);
            }
        }
    }
}

TEST(DeBayer16Test, SeparateHalfRefusesOtherWeights) {
    const std::string invalid =
        "invalid value %f of weight of red/green pixels (must be between 0.0 and 1.0";
    const std::string arbitrary = "arbitrary alternating weight is currently not implemented";
    struct Case {
        double weight;
        bool alternating;
        std::string expected;
    };
    // The range message formats the weight with %f, so NaN prints as "nan". With alternating on,
    // any weight other than 0, 0.5 and 1 gets the other message, NaN included, so that test comes
    // before the range test.
    const Case cases[] = {
        {1.5, false,
         "invalid value 1.500000 of weight of red/green pixels (must be between 0.0 "
         "and 1.0"},
        {-0.25, false,
         "invalid value -0.250000 of weight of red/green pixels (must be between "
         "0.0 and 1.0"},
        {kNaN, false,
         "invalid value nan of weight of red/green pixels (must be between 0.0 and "
         "1.0"},
        {0.25, true, arbitrary},
        {kNaN, true, arbitrary},
    };
    for (const Case& test : cases) {
        const Image mosaic = cellMosaic(2, 2, 1, 2, 3, 4);
        Image output = makeImage(3, 2, 2);
        fillAll(output, [](int32_t, int32_t) { return uint16_t(55); });
        EXPECT_EQ(
            engine.DebayerSeparateHalf(output, mosaic, test.weight, test.alternating).getMsg(),
            test.expected);
        // A refused weight leaves the output as it was.
        EXPECT_TRUE(isFlat(output, 55));
    }
}

TEST(DeBayer16Test, HalfSizeChecksSizeBeforePlanesAndWritesNothingOnFailure) {
    using Operation = std::function<ErrorValue(Image&, const Image&)>;
    const Operation operations[] = {
        [](Image& o, const Image& m) { return engine.DebayerBilinearHalf(o, m, 1, 1, 1, 0); },
        [](Image& o, const Image& m) { return engine.DebayerHalfSize(o, m); },
        [](Image& o, const Image& m) { return engine.DebayerSeparateHalf(o, m, 1.0, false); },
    };
    const std::string planes = "cannot debayer: output image has less than 3 color channels";
    struct Case {
        int32_t outColors, outRows, outCols, inRows, inCols;
        std::string expected;
    };
    // Sizes print as columns x rows. The size is checked before the plane count, as the one-plane
    // case with a 7-row input shows. An empty input against a non-empty output fails, while an
    // all-empty pair succeeds with an empty message.
    const Case cases[] = {
        {3, 3, 4, 7, 8,
         "cannot debayer : output image size (4x3) is not half of input image size (8x7)"},
        {3, 3, 4, 6, 9,
         "cannot debayer : output image size (4x3) is not half of input image size (9x6)"},
        {1, 3, 4, 7, 8,
         "cannot debayer : output image size (4x3) is not half of input image size (8x7)"},
        {1, 3, 4, 6, 8, planes},
        {2, 3, 4, 6, 8, planes},
        {3, 3, 4, 0, 0,
         "cannot debayer : output image size (4x3) is not half of input image size (0x0)"},
        {0, 0, 0, 0, 0, ""},  // nothing asked, nothing written
    };
    for (const Operation& operation : operations) {
        for (const Case& test : cases) {
            Image output = makeImage(test.outColors, test.outRows, test.outCols);
            fillAll(output, [](int32_t, int32_t) { return uint16_t(9); });
            Image mosaic = makeImage(1, test.inRows, test.inCols);
            fillAll(mosaic, [](int32_t, int32_t) { return uint16_t(3); });
            const ErrorValue result = operation(output, mosaic);
            EXPECT_EQ(result.isError(), !test.expected.empty());
            EXPECT_EQ(result.getMsg(), test.expected);
            // The third argument limits the check to the planes the output actually has, so
            // outputs with fewer than three planes are checked too.
            EXPECT_TRUE(isFlat(output, 9, output.colors()));
        }
    }
}

TEST(DeBayer16Test, BilinearHalfGainsPivotAboutTheOffset) {
    struct Case {
        uint16_t sample;
        double gain;
        int offset;
        uint16_t expected;
    };
    // Each output is (sample - offset) * gain + offset, clamped to 0..65535. So (1000 - 256) * 2 +
    // 256 = 1744, (0 - 256) * 2 + 256 = -256 becomes 0, and 60000 gives 119744, capped at 65535.
    // NaN and infinite results both come out as 0.
    const Case cases[] = {
        {256, 2.0, 256, 256},      // the offset keeps its value
        {1000, 2.0, 256, 1744},    // 2000 - 256
        {0, 2.0, 256, 0},          // below 0
        {60000, 2.0, 256, 65535},  // above 65535
        {1000, 0.5, 0, 500},
        {1000, kNaN, 0, 0},  // NaN results give 0
        {1000, std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const Case& test : cases) {
        // All four cell samples are equal, so every plane sees the same input.
        const Image mosaic = cellMosaic(1, 1, test.sample, test.sample, test.sample, test.sample);
        Image output = makeImage(3, 1, 1);
        ASSERT_FALSE(
            engine.DebayerBilinearHalf(output, mosaic, test.gain, test.gain, test.gain, test.offset)
                .isError());
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(output.color(k)(0, 0), test.expected)
                << test.sample << " x " << test.gain << " @" << test.offset << " plane " << k;
        }
    }
}

TEST(DeBayer16Test, HalfSizeAndBilinearTakeTheCellSamples) {
    const Image mosaic = cellMosaic(2, 3, 100, 200, 300, 401);
    Image half = makeImage(3, 2, 3);
    ASSERT_FALSE(engine.DebayerHalfSize(half, mosaic).isError());
    Image bilinear = makeImage(3, 2, 3);
    ASSERT_FALSE(engine.DebayerBilinearHalf(bilinear, mosaic, 1, 1, 1, 0).isError());
    // Output (1, 2) comes from the cell at mosaic rows 2-3, columns 4-5. Both operations take red
    // and blue from the cell as they are and average only the two greens.
    EXPECT_EQ(half.color(0)(1, 2), 200);
    EXPECT_EQ(half.color(1)(1, 2), 251);  // (401 + 100 + 1) >> 1
    EXPECT_EQ(half.color(2)(1, 2), 300);
    EXPECT_EQ(bilinear.color(0)(1, 2), 200);
    EXPECT_EQ(bilinear.color(1)(1, 2), 251);  // 501 * 0.5 + 0.5
    EXPECT_EQ(bilinear.color(2)(1, 2), 300);
}

TEST(DeBayer16Test, VerySimpleCopiesEachCellToItsFourPixels) {
    Image mosaic = makeImage(1, 4, 4);
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            mosaic.color(0)(r, c) = static_cast<uint16_t>(r * 10 + c);
        }
    }
    Image output = makeImage(3, 4, 4);
    ASSERT_FALSE(engine.DebayerVerySimple(output, mosaic).isError());
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            // Each 2 x 2 cell fills its four outputs with red from (y, x + 1), green from Gr at
            // (y, x) and blue from (y + 1, x); Gb is not used. For (3, 2) that gives red 23, green
            // 22 and blue 32.
            const int32_t y = r & ~1;
            const int32_t x = c & ~1;
            EXPECT_EQ(output.color(0)(r, c), y * 10 + x + 1);
            EXPECT_EQ(output.color(1)(r, c), y * 10 + x);
            EXPECT_EQ(output.color(2)(r, c), (y + 1) * 10 + x);
        }
    }
}

TEST(DeBayer16Test, VerySimpleFailures) {
    Image mosaic = makeImage(1, 4, 6);
    Image wrongSize = makeImage(3, 4, 4);
    // Sizes print as columns x rows, so a mosaic with 4 rows and 6 columns reads 6x4.
    EXPECT_EQ(engine.DebayerVerySimple(wrongSize, mosaic).getMsg(),
              "cannot debayer : output image size (4x4) differs from input image size (6x4)");
    Image twoPlanes = makeImage(2, 4, 6);
    EXPECT_EQ(engine.DebayerVerySimple(twoPlanes, mosaic).getMsg(),
              "cannot debayer: output image has less than 3 color channels");
    Image oneRowMosaic = makeImage(1, 1, 6);
    Image oneRow = makeImage(3, 1, 6);
    fillAll(oneRow, [](int32_t, int32_t) { return uint16_t(5); });
    // A single row holds no full cell, so the call succeeds and the output keeps its 5s.
    EXPECT_FALSE(engine.DebayerVerySimple(oneRow, oneRowMosaic).isError());
    EXPECT_TRUE(isFlat(oneRow, 5));
}

TEST(DeBayer16Test, SeparateBayerColorsKeepsEachSitesOwnColour) {
    Image image = flatWork(2, 2, 50);
    ASSERT_FALSE(engine.SeparateBayerColors(image).isError());
    // In a GRBG 2 x 2 cell, green keeps (0, 0) and (1, 1), red keeps (0, 1) and blue keeps (1, 0).
    // Every other site is set to 0.
    const uint16_t expected[3][2][2] = {{{0, 50}, {0, 0}}, {{50, 0}, {0, 50}}, {{0, 0}, {50, 0}}};
    for (int32_t k = 0; k < 3; ++k) {
        for (int32_t r = 0; r < 2; ++r) {
            for (int32_t c = 0; c < 2; ++c) {
                EXPECT_EQ(image.color(k)(r, c), expected[k][r][c]) << k << r << c;
            }
        }
    }
}

TEST(DeBayer16Test, CrossTalkTableHoldsTheMeasuredRowsAndZeroBands) {
    // Rows 10, 62 and 66 are stored exactly as listed, so exact double comparison holds.
    const std::vector<std::pair<int32_t, std::vector<double>>> measured = {
        {10, {0, 0, 0, -0.008318, -0.006183, -0.004111, 0, 0, 0, 0.003916, 0, 0, 0, 0, 0}},
        {62,
         {0, 0, 0, -0.2468, -0.1761, -0.1115, 0, 0, 0, 0.1163, 0.1776, 0.2426, 0.3265, 0.3356,
          0.3356}},
        {66,
         {0, 0, 0.3873, 0.2352, 0.1744, 0.1103, 0, 0, 0, -0.1125, -0.1769, -0.2409, -0.3099,
          -0.3667, -0.3667}},
    };
    for (const auto& [row, values] : measured) {
        EXPECT_FALSE(isCrossTalkRowDerived(row));
        for (int32_t k = 0; k < kCrossTalkColumns; ++k) {
            EXPECT_EQ(CrossTalkTable[row][k], values[k]) << row << "," << k;
        }
    }
    for (int32_t row = 0; row < kCrossTalkRows; ++row) {
        // Rows below 10, rows 63 to 65 and rows from 104 on are all zero. Columns 0, 1 and 6 to 8
        // are zero in every row. Every other row except the three measured ones is derived.
        const bool zeroRow = row < 10 || (row >= 63 && row <= 65) || row >= 104;
        EXPECT_EQ(isCrossTalkRowDerived(row), !zeroRow && row != 62 && row != 66 && row != 10);
        for (int32_t k = 0; k < kCrossTalkColumns; ++k) {
            if (zeroRow || (k >= 6 && k <= 8) || k <= 1) {
                EXPECT_EQ(CrossTalkTable[row][k], 0.0) << row << "," << k;
            }
        }
    }
    // Derived rows grow toward the zero band of rows and flip sign across it.
    EXPECT_LT(std::abs(CrossTalkTable[30][12]), std::abs(CrossTalkTable[60][12]));
    EXPECT_GT(CrossTalkTable[60][12], 0.0);
    EXPECT_LT(CrossTalkTable[70][12], 0.0);
}

// Cell (2, 2): Gr 2200, Gb 2000 (column 13); red samples 3000 beside Gr and
// greens/blues 2000 elsewhere give d1 = 2000 (row 80).
TEST(DeBayer16Test, CorrectCrossTalk12CorrectsTheGreenRedSite) {
    auto fixture = [](uint16_t base, uint16_t greenRed, uint16_t red) {
        // The same value goes into all three planes at the changed sites. In row 2, (2, 2) is a Gr
        // site between red sites (2, 1) and (2, 3).
        Image image = flatWork(8, 8, base);
        for (int32_t k = 0; k < 3; ++k) {
            image.color(k)(2, 2) = greenRed;
            image.color(k)(2, 1) = red;
            image.color(k)(2, 3) = red;
        }
        return image;
    };
    Image image = fixture(2000, 2200, 3000);
    Engine::CorrectCrossTalk12(image);
    // The expected green uses the table itself and truncates to 16 bits. The EXPECT_NE below stops
    // a zero coefficient from letting the test pass without any correction.
    EXPECT_EQ(image.color(1)(2, 2), static_cast<uint16_t>(2200 + 2000 * CrossTalkTable[80][13]));
    EXPECT_NE(image.color(1)(2, 2), 2200);
    // d2 = 3000 + 2000 - 2000 - 2000 (row 72)
    EXPECT_EQ(image.color(1)(3, 3), static_cast<uint16_t>(2000 - 1000 * CrossTalkTable[72][13]));

    // 16-bit samples reach row 533: no coefficient, the green is only limited.
    Image wide = fixture(30000, 30200, 60000);
    Engine::CorrectCrossTalk12(wide);
    EXPECT_EQ(wide.color(1)(2, 2), 4095);
}

TEST(DeBayer16Test, SharpenGreen12LimitsSixteenBitGreensWithoutOverflow) {
    Image image = flatWork(6, 6, 0);
    // (2, 3) is a red site. After sharpening, all three planes there read 4095, so 16-bit input is
    // limited to 12 bits rather than wrapping.
    image.color(1)(2, 3) = 65535;
    image.color(0)(2, 3) = 100;
    Engine::SharpenGreen12(image);
    EXPECT_EQ(image.color(1)(2, 3), 4095);
    EXPECT_EQ(image.color(0)(2, 3), 4095);
    EXPECT_EQ(image.color(2)(2, 3), 4095);

    Image flat = flatWork(6, 6, 3000);
    // A flat 12-bit field has nothing to sharpen and comes back unchanged.
    Engine::SharpenGreen12(flat);
    EXPECT_TRUE(isFlat(flat, 3000));
}

TEST(DeBayer16Test, StepsBelowFiveRowsLeaveTheInteriorAlone) {
    // Four rows are too few for these steps, so each must leave the whole image exactly as it was.
    const Image original = randomWork(4, 8, 3);
    using Step = std::function<void(Image&)>;
    const Step steps[] = {
        [](Image& i) { Engine::GreenQ50(i, 0); },
        [](Image& i) { Engine::GreenNearestRel(i, 0); },
        [](Image& i) { Engine::GreenNearestRelFast(i, 0); },
        [](Image& i) { Engine::GreenLaplace(i, 0); },
        [](Image& i) { Engine::SharpenGreen12(i); },
        [](Image& i) { Engine::CorrectCrossTalk12(i); },
    };
    for (const Step& step : steps) {
        Image image = copyOf(original);
        step(image);
        EXPECT_TRUE(samePlanes(image, original));
    }
    // The border fill and the red/blue passes still run.
    Image image = copyOf(original);
    ASSERT_FALSE(engine.DebayerNearestRel(image, 0).isError());
    // Top-row red site (0, 1) gets the rounded mean of its left and right greens. Green site (0,
    // 0) takes its red from (0, 1).
    EXPECT_EQ(image.color(1)(0, 1), (original.color(1)(0, 0) + original.color(1)(0, 2) + 1) >> 1);
    EXPECT_EQ(image.color(0)(0, 0), original.color(0)(0, 1));
}

// Saturated and alternating mosaics run through every operation without
// overflow (the sanitizer tree checks) and stay in range.
TEST(DeBayer16Test, ExtremeMosaicsAreClamped) {
    // The patterns are a saturated field, a one-pixel checkerboard, a checkerboard of 2 x 2 cells,
    // and alternating rows of 0 and 65535.
    const std::function<uint16_t(int32_t, int32_t)> patterns[] = {
        [](int32_t, int32_t) { return uint16_t(65535); },
        [](int32_t r, int32_t c) { return uint16_t(((r + c) & 1) ? 65535 : 0); },
        [](int32_t r, int32_t c) { return uint16_t(((r / 2 + c / 2) & 1) ? 65535 : 0); },
        [](int32_t r, int32_t) { return uint16_t((r & 1) ? 65535 : 0); },
    };
    for (const auto& pattern : patterns) {
        for (const InPlaceMethod& method : inPlaceMethods()) {
            Image image = workImage(10, 12, pattern);
            EXPECT_FALSE(method.run(image).isError()) << method.name;
        }
        Image limited = workImage(10, 12, pattern);
        ASSERT_FALSE(DebayerNearestRel12bitOrig(limited, 128, 65535).isError());
        Image mosaic = workImage(10, 12, pattern);
        Image half = makeImage(3, 5, 6);
        // Gains of 3, -2 and 1e30 with offset 65535 throw the estimates far outside the 16-bit
        // range on both sides.
        EXPECT_FALSE(engine.DebayerBilinearHalf(half, mosaic, 3.0, -2.0, 1e30, 65535).isError());
        EXPECT_FALSE(engine.DebayerSeparateHalf(half, mosaic, 0.999, false).isError());
        Image full = makeImage(3, 10, 12);
        EXPECT_FALSE(engine.DebayerVerySimple(full, mosaic).isError());
    }
    // Odd sizes stay inside the planes.
    for (const auto& [rows, cols] : std::vector<std::pair<int32_t, int32_t>>{{5, 7}, {3, 1}}) {
        Image mosaic = workImage(rows, cols, [](int32_t r, int32_t c) { return uint16_t(r + c); });
        Image full = makeImage(3, rows, cols);
        EXPECT_FALSE(engine.DebayerVerySimple(full, mosaic).isError());
        EXPECT_FALSE(engine.SeparateBayerColors(mosaic).isError());
    }
}

// Row by row, in any order that keeps each row's neighbours before its other
// colour, the rows equal the in-place operations bit for bit at even sizes.
TEST(DeBayer16Test, RowsInAnyOrderEqualTheInPlaceOperations) {
    using Method = Engine::Rows::Method;
    struct Case {
        const char* name;
        Method method;
        std::function<ErrorValue(Image&, int)> run;
    };
    // NearestRelFast, and the 12-bit engine at limit 65535, both equal NearestRel, so they are
    // compared with the same Rows method.
    const Case cases[] = {
        {"Q50", Method::Q50, [](Image& i, int t) { return engine.DebayerQ50(i, t, false); }},
        {"NearestRel", Method::NearestRel,
         [](Image& i, int t) { return engine.DebayerNearestRel(i, t); }},
        {"NearestRelFast", Method::NearestRel,
         [](Image& i, int t) { return engine.DebayerNearestRelFast(i, t); }},
        {"NearestRel12bitOrig", Method::NearestRel,
         [](Image& i, int t) { return DebayerNearestRel12bitOrig(i, t, 65535); }},
    };
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{2, 2},  {2, 8},   {4, 6},  {6, 4},
                                                            {6, 10}, {10, 12}, {18, 2}, {22, 34}};
    // Random samples, and extremes that saturate the estimates.
    const std::function<uint16_t(int32_t, int32_t)> extremes[] = {
        [](int32_t r, int32_t c) { return uint16_t(((r / 2 + c / 3) & 1) ? 65535 : 0); },
        [](int32_t r, int32_t c) { return uint16_t(((r ^ c) & 1) ? 65535 : (c % 3)); },
    };
    uint32_t seed = 40;
    for (const Case& c : cases) {
        for (const auto& [rows, cols] : sizes) {
            struct Input {
                int threshold;
                int extreme;  // index into extremes, or -1 for random samples
            };
            for (const Input input :
                 {Input{0, -1}, Input{128, -1}, Input{1 << 30, -1}, Input{128, 0}, Input{128, 1}}) {
                const int threshold = input.threshold;
                const Image mosaic = input.extreme < 0
                                         ? randomWork(rows, cols, seed++)
                                         : workImage(rows, cols, extremes[input.extreme]);
                Image reference = copyOf(mosaic);
                ASSERT_FALSE(c.run(reference, threshold).isError());
                // Every output sample is written; none is read before.
                Image output = copyOf(mosaic);
                for (int32_t k = 0; k < 3; ++k) {
                    output.color(k).fill(1);
                }
                // Rows is bound to output; the mosaic reaches it only as the row pointers given to
                // ownColours.
                const Engine::Rows engineRows(c.method, threshold, output);
                // Own colours from the last row up, other colours odd rows first.
                for (int32_t y = rows - 1; y >= 0; --y) {
                    // ownColours reads the five rows y - 2 to y + 2 around row y, with null for
                    // rows outside the image.
                    const uint16_t* around[5] = {};
                    for (int32_t k = 0; k < 5; ++k) {
                        const int32_t r = y - 2 + k;
                        around[k] = r >= 0 && r < rows ? mosaic.color(0).row(r) : nullptr;
                    }
                    engineRows.ownColours(y, around);
                }
                // otherColour for a row runs only once the own colours of its neighbours are in
                // place, as the ordering rule above requires.
                for (int32_t start : {1, 0}) {
                    for (int32_t y = start; y < rows; y += 2) {
                        engineRows.otherColour(y);
                    }
                }
                EXPECT_TRUE(samePlanes(reference, output))
                    << c.name << " " << rows << "x" << cols << " t=" << threshold;
            }
        }
    }
}

}  // namespace
