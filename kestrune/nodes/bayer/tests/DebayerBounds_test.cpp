// Estimates beside a dark or zero channel: small 12-bit GRBG mosaics on which
// an unbounded estimator turned a small step into a huge factor (or a zero
// guide into a zero result). Each full-size method must give the values its
// neighbourhood supports, and no output sample may leave that range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nodes/bayer/NodeImgProcDeBayering.h"
#include "nodes/bayer/tests/BayerNodeHarness.h"
#include "nodes/bayer/tests/MosaicImages.h"

namespace {

using bayer_test::Image;
using Harness = bayer_test::NodeHarness<NodeImgProcDeBayering>;

constexpr int32_t kSize = 16;

// Colour of a GRBG site: 0 red, 1 green, 2 blue.
int colourAt(int32_t r, int32_t c) {
    return r % 2 == 0 ? (c % 2 == 0 ? 1 : 0) : (c % 2 == 0 ? 2 : 1);
}

struct Fixture {
    const char* name;
    uint16_t red, green, blue;  // flat 12-bit levels
    int32_t spikeRow, spikeCol;
    uint16_t spike;
};

// A blue spike in saturated orange; a zero red channel beside flat green and
// blue; a lone green sample in a black scene with dim red and blue.
const Fixture kBlueSpike{"blue spike", 1500, 819, 0, 9, 8, 209};
const Fixture kZeroRed{"zero red", 0, 1440, 1380, 0, 0, 1440};
const Fixture kGreenSpike{"green spike", 8, 0, 8, 8, 8, 32};

Image mosaicOf(const Fixture& f) {
    Image mosaic = bayer_test::makeImage(1, kSize, kSize);
    for (int32_t r = 0; r < kSize; ++r) {
        for (int32_t c = 0; c < kSize; ++c) {
            const uint16_t level[3] = {f.red, f.green, f.blue};
            const bool spike = r == f.spikeRow && c == f.spikeCol;
            mosaic.color(0)(r, c) = spike ? f.spike : level[colourAt(r, c)];
        }
    }
    return mosaic;
}

Image run(const std::string& method, const Fixture& f) {
    Harness h;
    EXPECT_EQ(h.send("DebayerMethod", method).returnType, Node::Handled);
    h.setInput(mosaicOf(f));
    return bayer_test::copyOf(h.run());
}

struct Case {
    const char* method;
    const Fixture* fixture;
    int32_t row, col, colour;
    int32_t expected, tolerance;  // 16-bit output
};

// The blue spike at (9, 8): green there lies between the flat green (13104)
// and green plus half the spike (14776); red stays near the flat red (24000).
// The zero red, at the red site (8, 9): green and blue are their flat levels.
// The green spike at (8, 8): red and blue lie between their flat 128 and what
// a colour difference carries over (128 + 512 / 2), not at 32896.
std::vector<Case> cases() {
    const char* const zok[] = {"ZOK-OXEL-1A", "ZOK-OXEL-1B", "ZOK-OXEL-mix-1A",
                               "ZOK-OXEL-mix-1B", "ZOK-OXEL-hw", "ZOK-OXEL-sharp"};
    const char* const ratio[] = {"NearestRel", "NearestRelFast", "NearestRel-12bit-orig"};
    std::vector<Case> table;
    for (const char* m : zok) {
        table.push_back({m, &kBlueSpike, 9, 8, 1, 13940, 900});
        table.push_back({m, &kBlueSpike, 9, 8, 0, 24000, 1700});
        table.push_back({m, &kZeroRed, 8, 9, 1, 23040, 16});
        table.push_back({m, &kZeroRed, 8, 9, 2, 22080, 16});
    }
    for (const char* m : ratio) {
        table.push_back({m, &kGreenSpike, 8, 8, 0, 256, 128});
        table.push_back({m, &kGreenSpike, 8, 8, 2, 256, 128});
    }
    return table;
}

TEST(DebayerBounds, EstimatesBesideADarkChannelStayNearTheirNeighbours) {
    for (const Case& c : cases()) {
        const Image out = run(c.method, *c.fixture);
        const int32_t value = out.color(c.colour)(c.row, c.col);
        EXPECT_NEAR(value, c.expected, c.tolerance)
            << c.method << " on " << c.fixture->name << " at (" << c.row << ", " << c.col
            << ") colour " << c.colour;
    }
}

// The range a sample of colour k at (r, c) may take: the 16-bit levels of
// colour k in the 7x7 mosaic around it (an estimate reads estimates one site
// further out), widened by the largest swing of any colour there (what a
// colour-difference or Laplacian correction may add) and by the round trip
// through the logarithmic tables (a unit below 0.2 %).
struct Range {
    int32_t low, high;
};
Range supported(const Image& mosaic, int32_t r, int32_t c, int k) {
    int32_t low[3] = {65535, 65535, 65535};
    int32_t high[3] = {0, 0, 0};
    for (int32_t y = std::max(r - 3, 0); y <= std::min(r + 3, kSize - 1); ++y) {
        for (int32_t x = std::max(c - 3, 0); x <= std::min(c + 3, kSize - 1); ++x) {
            const int colour = colourAt(y, x);
            const int32_t v = 16 * mosaic.color(0)(y, x);
            low[colour] = std::min(low[colour], v);
            high[colour] = std::max(high[colour], v);
        }
    }
    int32_t swing = 0;
    for (int j = 0; j < 3; ++j) {
        swing = std::max(swing, high[j] - low[j]);
    }
    const int32_t low_k = low[k] - swing;
    const int32_t high_k = high[k] + swing;
    return {std::max(low_k - 1 - low_k / 512, 0), std::min(high_k + 1 + high_k / 512, 65535)};
}

TEST(DebayerBounds, FullSizeOutputsStayInTheRangeTheirNeighbourhoodSupports) {
    const std::vector<std::string> fullSize = {
        "Q50",          "NearestRel",      "NearestRelFast",  "NearestRel-12bit-orig",
        "ZOK-OXEL-1A",  "ZOK-OXEL-1B",     "ZOK-OXEL-mix-1A", "ZOK-OXEL-mix-1B",
        "ZOK-OXEL-mix-1C", "ZOK-OXEL-sharp", "ZOK-OXEL-hw"};
    for (const Fixture* f : {&kBlueSpike, &kZeroRed, &kGreenSpike}) {
        const Image mosaic = mosaicOf(*f);
        for (const std::string& method : fullSize) {
            const Image out = run(method, *f);
            int32_t outside = 0;
            std::string first;
            // The two outer rows and columns are the methods' own border
            // handling, whose mirrored reads reach further in.
            for (int k = 0; k < 3; ++k) {
                for (int32_t r = 2; r < kSize - 2; ++r) {
                    for (int32_t c = 2; c < kSize - 2; ++c) {
                        const Range range = supported(mosaic, r, c, k);
                        const int32_t v = out.color(k)(r, c);
                        if (v < range.low || v > range.high) {
                            if (outside++ == 0) {
                                first = "first " + std::to_string(v) + " at (" +
                                        std::to_string(r) + ", " + std::to_string(c) +
                                        ") colour " + std::to_string(k) + ", range " +
                                        std::to_string(range.low) + " ... " +
                                        std::to_string(range.high);
                            }
                        }
                    }
                }
            }
            EXPECT_EQ(outside, 0) << method << " on " << f->name << ": " << first;
        }
    }
}

}  // namespace
