/*
 * Checks the CPU Bayer nodes through NodeHarness: spreading a mosaic into colour planes, bayering
 * with green gains and offsets, proxy downscaling, dead-pixel repair and the median helper. Inputs
 * are ramps from counting or flat fills, so most expected values follow by hand from the input.
 * Each test drives a node with messages, sets the input, runs the node and reads the out image,
 * checking both the rendered values and how messages are refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "nodes/bayer/BayerDeadPixelCpuNode.h"
#include "nodes/bayer/BayerPatternColorsCpuNode.h"
#include "nodes/bayer/BayerProxyCpuNode.h"
#include "nodes/bayer/BayeringCpuNode.h"
#include "nodes/bayer/tests/BayerNodeHarness.h"

namespace {

using bayer_test::Image;

// Plane k at row r and column c holds k * 1000 + r * 37 + c * 3, kept to 16 bits; plane 1 at (2,
// 3) holds 1083.
Image counting(int32_t colors, int32_t rows, int32_t cols) {
    Image image = bayer_test::makeImage(colors, rows, cols);
    for (int32_t k = 0; k < colors; ++k) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                image.color(k)(r, c) = static_cast<uint16_t>((k * 1000 + r * 37 + c * 3) & 0xFFFF);
            }
        }
    }
    return image;
}

// ---- pattern colours ----

TEST(BayerPatternColorsCpuNode, SpreadsSamplesIntoTheirPlanes) {
    bayer_test::NodeHarness<BayerPatternColorsCpuNode> h;
    const Image in = counting(1, 3, 3);
    h.setInput(in);
    const Image& out = h.run();
    ASSERT_EQ(out.colors(), 3);
    // Indexed by row and column parity, with 0 for red, 1 for green and 2 for blue: (0, 0) is
    // green, (0, 1) red and (1, 0) blue.
    const int planeAt[2][2] = {{1, 0}, {2, 1}};  // GRBG
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            for (int32_t k = 0; k < 3; ++k) {
                // Each sample lands only in the plane of its site's colour, and the other two
                // planes hold 0.
                EXPECT_EQ(out.color(k)(r, c), k == planeAt[r % 2][c % 2] ? in.color(0)(r, c) : 0);
            }
        }
    }
    // Spaces and tabs are trimmed and letters upper-cased before the pattern is stored.
    ASSERT_EQ(h.send("pattern", std::string(" rggb\t")).returnType, Node::Handled);
    EXPECT_EQ(h.node->pattern, "RGGB");
    h.setInput(counting(1, 1, 1));
    // counting(1, 1, 1) holds 0 at (0, 0), the red site under RGGB, so plane 0 takes that 0.
    EXPECT_EQ(h.run().color(0)(0, 0), 0);
}

TEST(BayerPatternColorsCpuNode, Messages) {
    bayer_test::NodeHarness<BayerPatternColorsCpuNode> h;
    // The first pattern message marks the outputs dirty; the same pattern again does not.
    EXPECT_TRUE(h.send("pattern", std::string("grbg")).outputsDirty);
    EXPECT_FALSE(h.send("pattern", std::string("GRBG")).outputsDirty);
    const Node::MsgResult bad = h.send("pattern", std::string("rgb"));
    EXPECT_EQ(bad.returnType, Node::Failed);
    EXPECT_EQ(bad.getMsg(),
              "ElementID(BayerPatternColors:n): cannot process message: Invalid pattern 'RGB'. "
              "Pattern must have four components of type R, G and B (but has 3 components)");
    // The refused pattern left GRBG in place.
    EXPECT_EQ(h.node->pattern, "GRBG");
    // Thread counts below one are refused, and four is accepted.
    for (int threads : {0, -3}) {
        EXPECT_EQ(h.send("setNumCpuThreads", threads).returnType, Node::Failed);
    }
    EXPECT_TRUE(h.send("setNumCpuThreads", 4).outputsDirty);
    // Message names are case-sensitive: this node does not know "Pattern", though the bayering
    // node takes it.
    EXPECT_EQ(h.send("Pattern", std::string("grbg")).returnType, Node::UnknownMessage);
    // An integer where a string is expected fails.
    EXPECT_EQ(h.send("pattern", 3).returnType, Node::Failed);
}

// ---- bayering ----

TEST(BayeringCpuNode, KeepsTheFilterColourOfEachSite) {
    bayer_test::NodeHarness<BayeringCpuNode> h;
    const Image in = counting(3, 4, 4);
    h.setInput(in);
    const Image& grbg = h.run();
    // Under GRBG the output at (0, 0) comes from the green plane, (0, 1) from red and (1, 0) from
    // blue.
    EXPECT_EQ(grbg.color(0)(0, 0), in.color(1)(0, 0));
    EXPECT_EQ(grbg.color(0)(0, 1), in.color(0)(0, 1));
    EXPECT_EQ(grbg.color(0)(1, 0), in.color(2)(1, 0));
    ASSERT_EQ(h.send("Pattern", std::string(" GRBG ")).returnType, Node::Handled);
    // " GRBG " normalises to the pattern already held, so the output must not change.
    EXPECT_TRUE(bayer_test::samePlanes(h.run(), bayer_test::copyOf(grbg)));
    ASSERT_EQ(h.send("Pattern", std::string("rggb")).returnType, Node::Handled);
    const Image& rggb = h.run();
    // Under RGGB the first row reads R G and the second G B.
    EXPECT_EQ(rggb.color(0)(0, 0), in.color(0)(0, 0));
    EXPECT_EQ(rggb.color(0)(0, 1), in.color(1)(0, 1));
    EXPECT_EQ(rggb.color(0)(1, 0), in.color(1)(1, 0));
    EXPECT_EQ(rggb.color(0)(1, 1), in.color(2)(1, 1));
}

TEST(BayeringCpuNode, GreenGainsAndOffsetsFollowThePatternRows) {
    bayer_test::NodeHarness<BayeringCpuNode> h;
    // 1.0 matches the gain already held, so no change is reported.
    EXPECT_FALSE(h.send("R-G Gain", 1.0).outputsDirty);
    EXPECT_TRUE(h.send("R-G Gain", 2.0).outputsDirty);
    ASSERT_EQ(h.send("B-G Offset", 100).returnType, Node::Handled);
    Image in = bayer_test::makeImage(3, 2, 2);
    in.color(0).fill(1000);
    in.color(1).fill(40000);
    in.color(2).fill(3000);
    h.setInput(in);
    const Image& out = h.run();
    EXPECT_EQ(out.color(0)(0, 0), 65535);  // first-row green, doubled and clamped
    // Red and blue sites pass through unchanged; only greens get a gain or offset.
    EXPECT_EQ(out.color(0)(0, 1), 1000);
    EXPECT_EQ(out.color(0)(1, 0), 3000);
    EXPECT_EQ(out.color(0)(1, 1), 40100);  // second-row green, offset
    // An infinite gain is refused.
    EXPECT_EQ(h.send("R-G Gain", std::numeric_limits<double>::infinity()).returnType, Node::Failed);
}

TEST(BayeringCpuNode, FailsEveryFrameWhileThePatternIsInvalid) {
    bayer_test::NodeHarness<BayeringCpuNode> h;
    h.setInput(counting(3, 2, 2));
    // The message accepts an invalid pattern, and every run then refuses it with the same text.
    ASSERT_EQ(h.send("Pattern", std::string("rgbg")).returnType, Node::Handled);
    const std::string failure = h.failure();
    EXPECT_NE(failure.find("green pixels are not diagonal"), std::string::npos) << failure;
    EXPECT_EQ(h.failure(), failure);
    // With a valid pattern, a two-plane input fails on its channel count.
    h.setInput(counting(2, 2, 2));
    ASSERT_EQ(h.send("Pattern", std::string("bggr")).returnType, Node::Handled);
    EXPECT_EQ(h.failure(),
              "Processing failed in node ElementID(Bayering:n)\n  - input image needs "
              "at least 3 color channels , not only 2");
}

// ---- proxy ----

TEST(BayerProxyCpuNode, NearestNeighbourAndBlockAverage) {
    // The 24 x 30 input is halved by the default factor 2.
    const Image in = counting(1, 24, 30);
    {
        bayer_test::NodeHarness<BayerProxyCpuNode> h;
        h.setInput(in);
        const Image& out = h.run();
        ASSERT_EQ(out.rows(), 12);
        ASSERT_EQ(out.cols(), 15);
        // Nearest neighbour keeps whole 2 x 2 cells. At factor 2, output row r reads input row 2 *
        // (r - r % 2) + r % 2, so rows 1, 2 and 3 read 1, 4 and 5, and columns follow the same
        // rule.
        EXPECT_EQ(out.color(0)(1, 1), in.color(0)(1, 1));
        EXPECT_EQ(out.color(0)(2, 2), in.color(0)(4, 4));
        EXPECT_EQ(out.color(0)(3, 3), in.color(0)(5, 5));
        // The odd last column repeats the one two before it.
        EXPECT_EQ(out.color(0)(5, 14), out.color(0)(5, 12));
    }
    bayer_test::NodeHarness<BayerProxyCpuNode> h;
    // "reduce" averages the same-colour sites of each factor x factor group of cells.
    ASSERT_EQ(h.send("Method", std::string("reduce")).returnType, Node::Handled);
    h.setInput(in);
    const auto& x = in.color(0);
    // At factor 2, output (0, 0) is the mean of the four same-colour sites at rows and columns 0
    // and 2, shifted right by 2 to divide by 4.
    EXPECT_EQ(h.run().color(0)(0, 0), (x(0, 0) + x(0, 2) + x(2, 0) + x(2, 2)) >> 2);
    EXPECT_EQ(h.run().color(0)(1, 0), (x(1, 0) + x(1, 2) + x(3, 0) + x(3, 2)) >> 2);
    // At factor 3, 24 x 30 becomes 8 x 10, and output (0, 1) averages the nine sites at even rows
    // 0, 2 and 4 and odd columns 1, 3 and 5.
    ASSERT_EQ(h.send("Factor", 3).returnType, Node::Handled);
    const Image& third = h.run();
    ASSERT_EQ(third.rows(), 8);
    ASSERT_EQ(third.cols(), 10);
    int sum = 0;
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            sum += x(2 * a, 2 * b + 1);
        }
    }
    EXPECT_EQ(third.color(0)(0, 1), sum / 9);
    // Factor 1 gives back the input unchanged.
    ASSERT_EQ(h.send("Factor", 1).returnType, Node::Handled);
    EXPECT_TRUE(bayer_test::samePlanes(h.run(), in));
}

TEST(BayerProxyCpuNode, OddOutputsAndRefusals) {
    bayer_test::NodeHarness<BayerProxyCpuNode> h;
    // 2 is the factor already held, so no change is reported.
    EXPECT_FALSE(h.send("Factor", 2).outputsDirty);
    ASSERT_TRUE(h.send("Factor", 3).outputsDirty);
    // 33 x 4096 at factor 3 rounds down to 11 x 1365, and both counts are odd.
    h.setInput(counting(1, 33, 4096));
    const Image& out = h.run();
    ASSERT_EQ(out.rows(), 11);
    ASSERT_EQ(out.cols(), 1365);
    for (int32_t r = 0; r < 11; ++r) {
        // The last column, 1364, has no partner in its cell and repeats column 1362, the nearest
        // column of the same colours.
        EXPECT_EQ(out.color(0)(r, 1364), out.color(0)(r, 1362));
    }
    // The odd last row, 10, likewise repeats row 8.
    for (int32_t c = 0; c < 1365; ++c) {
        EXPECT_EQ(out.color(0)(10, c), out.color(0)(8, c));
    }
    // Factors below one are refused, and factor 3 is kept.
    for (int factor : {0, -2}) {
        EXPECT_EQ(h.send("Factor", factor).returnType, Node::Failed);
    }
    EXPECT_EQ(h.node->factor.get(), 3);
    // Method names are case-sensitive: "NN" and "reduce" are accepted elsewhere, but "nn" and
    // "Reduce" are not.
    for (const char* method : {"nn", "Reduce", "bilinear"}) {
        const Node::MsgResult result = h.send("Method", std::string(method));
        EXPECT_EQ(result.returnType, Node::Failed);
        EXPECT_EQ(result.getMsg(),
                  "ElementID(BayerProxy:n): cannot process message: invalid "
                  "method '" +
                      std::string(method) + "'");
    }
    // "filter" passes the message check; the refusal comes when running.
    ASSERT_EQ(h.send("Method", std::string("filter")).returnType, Node::Handled);
    EXPECT_EQ(h.failure(),
              "Processing failed in node ElementID(BayerProxy:n)\n  - method filter "
              "not yet implemented");
}

// A frame that keeps no whole 2 x 2 cell at the factor is refused with its
// size, before any later Bayer node meets an empty or broken mosaic.
TEST(BayerProxyCpuNode, RefusesAFrameTooSmallForTheFactor) {
    // As these rows show, each side must be at least 2 * factor, and the message gives width
    // before height: 4 wide by 64 high fails on its width, 64 by 5 on its height.
    const struct {
        int32_t factor;
        int32_t rows;
        int32_t cols;
        const char* failure;  // null: reduced
    } cases[] = {
        {3, 2, 2,
         "a frame of 2 x 2 (width x height) is too small for proxy factor 3, which needs "
         "at least 6 x 6 to keep one 2 x 2 Bayer cell"},
        {3, 64, 4,
         "a frame of 4 x 64 (width x height) is too small for proxy factor 3, which "
         "needs at least 6 x 6 to keep one 2 x 2 Bayer cell"},
        {3, 5, 64,
         "a frame of 64 x 5 (width x height) is too small for proxy factor 3, which "
         "needs at least 6 x 6 to keep one 2 x 2 Bayer cell"},
        {2, 2, 8,
         "a frame of 8 x 2 (width x height) is too small for proxy factor 2, which "
         "needs at least 4 x 4 to keep one 2 x 2 Bayer cell"},
        {3, 6, 6, nullptr},
        {3, 10, 8, nullptr},
        {2, 4, 4, nullptr},
    };
    // Passing cases give rows / factor by cols / factor rounded down, so 10 x 8 at factor 3 gives
    // 3 x 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cols << " x " << c.rows << " at " << c.factor);
        // Both methods must agree on which frames are refused.
        for (const char* method : {"NN", "reduce"}) {
            bayer_test::NodeHarness<BayerProxyCpuNode> h;
            ASSERT_EQ(h.send("Method", std::string(method)).returnType, Node::Handled);
            // The factor's result is ignored, since sending the default 2 reports no change.
            static_cast<void>(h.send("Factor", c.factor));
            h.setInput(counting(1, c.rows, c.cols));
            if (c.failure != nullptr) {
                EXPECT_EQ(h.failure(), std::string("Processing failed in node "
                                                   "ElementID(BayerProxy:n)\n  - ") +
                                           c.failure);
                continue;
            }
            const Image& out = h.run();
            EXPECT_EQ(out.rows(), c.rows / c.factor);
            EXPECT_EQ(out.cols(), c.cols / c.factor);
        }
    }
}

// ---- dead pixels ----

TEST(PixelMedian, MatchesASortForEveryPermutation) {
    // The values -3, -2 and so on are tried in every order next_permutation yields, up to 40000
    // orders per length; nine values have 362880 orders, so only the first 40000 are tried.
    for (int n : {1, 3, 5, 7, 9}) {
        std::vector<int32_t> values(static_cast<size_t>(n));
        std::iota(values.begin(), values.end(), -3);
        int checked = 0;
        do {
            // The median is given a copy, so `values` keeps the order that next_permutation steps
            // from.
            std::vector<int32_t> copy = values;
            std::vector<int32_t> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            // For an odd count the answer is the middle of the sorted values, at index n / 2.
            ASSERT_EQ(PixelMedian::median(copy.data(), n), sorted[static_cast<size_t>(n / 2)]);
            ++checked;
        } while (std::next_permutation(values.begin(), values.end()) && checked < 40000);
    }
    int32_t three[] = {5, 1, 9};
    EXPECT_EQ(PixelMedian::median(three, 3), 5);
    int32_t four[] = {5, 1, 9, 7};
    // With four values the lower of the two middle ones is returned: 1, 5, 7, 9 gives 5.
    EXPECT_EQ(PixelMedian::median(four, 4), 5);
    // No values give 0.
    EXPECT_EQ(PixelMedian::median(nullptr, 0), 0);
}

// A one-plane image holding `value` everywhere.
Image flat(int32_t rows, int32_t cols, uint16_t value) {
    Image image = bayer_test::makeImage(1, rows, cols);
    image.color(0).fill(value);
    return image;
}

TEST(BayerDeadPixelCpuNode, RepairsAMarkedSiteInAFlatArea) {
    // In a flat field of 1000, every static method restores the marked sites to 1000, while (4, 8)
    // near the border is left at 65535 by all methods.
    for (const char* method :
         {"MarkDeadPixel", "TorvaStatic", "TorvaStaticGradient", "TorvaStaticMeanGrad",
          "TorvaStaticExp", "Q51Static", "TorvaDynamic"}) {
        bayer_test::NodeHarness<BayerDeadPixelCpuNode> h;
        ASSERT_EQ(h.send("method", std::string(method)).returnType, Node::Handled);
        Image in = flat(20, 20, 1000);
        in.color(0)(10, 10) = 65535;  // green
        in.color(0)(11, 11) = 65535;  // green, odd row and column
        in.color(0)(10, 13) = 65535;  // red
        in.color(0)(4, 8) = 65535;    // in the margin
        h.setInput(in);
        const Image& out = h.run();
        const bool dynamic = std::string(method) == "TorvaDynamic";
        // TorvaDynamic visits odd rows and columns only; a flat area has no extremes.
        EXPECT_EQ(out.color(0)(10, 10), dynamic ? 65535 : 1000) << method;
        EXPECT_EQ(out.color(0)(11, 11), 1000) << method;
        EXPECT_EQ(out.color(0)(10, 13), dynamic ? 65535 : 1000) << method;
        EXPECT_EQ(out.color(0)(4, 8), 65535) << method;
        EXPECT_EQ(out.color(0)(7, 7), 1000) << method;
        // The input image is left untouched; the repair is written to the output.
        EXPECT_EQ(in.color(0)(10, 10), 65535);
    }
}

TEST(BayerDeadPixelCpuNode, EstimatesByHand) {
    // A marked green at (10, 10) of GRBG with a horizontal ramp: values 100 x column.
    Image in = bayer_test::makeImage(1, 21, 21);
    for (int32_t r = 0; r < 21; ++r) {
        for (int32_t c = 0; c < 21; ++c) {
            // Odd rows add 7, so the diagonal greens differ from the axial ones.
            in.color(0)(r, c) = static_cast<uint16_t>(100 * c + (r % 2) * 7);
        }
    }
    in.color(0)(10, 10) = 65535;
    // Green set: N (8,10)=1000, NW (9,9)=907, NE (9,11)=1107, W (10,8)=800,
    // E (10,12)=1200, SW (11,9)=907, SE (11,11)=1107, S (12,10)=1000.
    // H = 1000, V = 1000, D1 = (907 + 1107) / 2 = 1007, D2 = 1007.
    const struct {
        const char* method;
        uint16_t expected;
    } cases[] = {
        // eH = 0, eV = 400, eD1 = 200, eD2 = 200: the axis V with the larger error.
        {"TorvaStaticGradient", 1000},
        // gH = 600, gV = 0, gD1 = gD2 = 600: axis (V, 0) wins against the diagonals.
        {"TorvaStaticMeanGrad", 1000},
        // mean 1003: dH = dV = 3, dD1 = dD2 = 4: the diagonal D2.
        {"TorvaStaticExp", 1007},
        // mean 1003, nearest: N (1000, distance 3).
        {"TorvaStatic", 1000},
    };
    // A fresh node per method, so nothing carries between cases.
    for (const auto& c : cases) {
        bayer_test::NodeHarness<BayerDeadPixelCpuNode> h;
        ASSERT_EQ(h.send("method", std::string(c.method)).returnType, Node::Handled);
        h.setInput(in);
        EXPECT_EQ(h.run().color(0)(10, 10), c.expected) << c.method;
    }
}

TEST(BayerDeadPixelCpuNode, DynamicFlagsOnlyStrictExtremes) {
    bayer_test::NodeHarness<BayerDeadPixelCpuNode> h;
    ASSERT_EQ(h.send("method", std::string("TorvaDynamic")).returnType, Node::Handled);
    Image in = flat(20, 20, 1000);
    in.color(0)(9, 9) = 3000;   // above all its neighbours
    in.color(0)(9, 13) = 1000;  // flat
    in.color(0)(11, 7) = 1001;  // one neighbour equal
    in.color(0)(13, 7) = 1001;
    h.setInput(in);
    const Image& out = h.run();
    // The strict maximum is replaced by 32768.
    EXPECT_EQ(out.color(0)(9, 9), 32768);
    EXPECT_EQ(out.color(0)(9, 13), 1000);
    // (13, 7), two rows down in the same column, equals it, so it is not a strict extreme and
    // stays.
    EXPECT_EQ(out.color(0)(11, 7), 1001);
}

TEST(BayerDeadPixelCpuNode, PortsAndMessages) {
    bayer_test::NodeHarness<BayerDeadPixelCpuNode> h;
    // The node has two input ports, "in" and "mask"; any other name throws.
    EXPECT_NO_THROW(h.node->getInPort("in"));
    EXPECT_NO_THROW(h.node->getInPort("mask"));
    EXPECT_ANY_THROW(h.node->getInPort("in1"));
    // Method names are case-sensitive, and the default TorvaStatic stays.
    EXPECT_EQ(h.send("method", std::string("torvastatic")).returnType, Node::Failed);
    EXPECT_EQ(h.node->method, BayerDeadPixelNodeBase::TorvaStatic);
    EXPECT_TRUE(h.send("method", std::string("TorvaDynamic")).outputsDirty);
    EXPECT_EQ(h.node->method, BayerDeadPixelNodeBase::TorvaDynamic);
    EXPECT_EQ(h.send("pattern", std::string("rrgg")).returnType, Node::Failed);
    EXPECT_EQ(h.node->pattern, "GRBG");
    // An empty image is refused when the node runs.
    h.setInput(Image());
    EXPECT_EQ(h.failure(),
              "Processing failed in node ElementID(BayerDeadPixel:n)\n  - input image is empty");
    // When disabled, the node passes its input through unchanged.
    ASSERT_EQ(h.send("disable", true).returnType, Node::Handled);
    const Image in = flat(12, 12, 65535);
    h.setInput(in);
    EXPECT_EQ(h.run().color(0)(6, 6), 65535);
}

TEST(BayerDeadPixelCpuNode, Q51RepairsRedFromColourDifferences) {
    // Red samples 2000, blues 1000, greens 1500; a marked red at (10, 11).
    Image in = bayer_test::makeImage(1, 24, 24);
    for (int32_t r = 0; r < 24; ++r) {
        for (int32_t c = 0; c < 24; ++c) {
            // Greens sit where row and column parity agree, reds on even rows and blues on odd
            // rows, which is GRBG; (10, 11) is a red site.
            const bool green = (r % 2) == (c % 2);
            in.color(0)(r, c) = green ? 1500 : (r % 2 == 0 ? 2000 : 1000);
        }
    }
    in.color(0)(10, 11) = 65535;
    bayer_test::NodeHarness<BayerDeadPixelCpuNode> h;
    ASSERT_EQ(h.send("method", std::string("Q51Static")).returnType, Node::Handled);
    h.setInput(in);
    // Diagonal means at red sites are blue (1000); the differences are all 1000.
    EXPECT_EQ(h.run().color(0)(10, 11), 2000);
}

}  // namespace
