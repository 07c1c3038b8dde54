// Properties every ZOK set-up keeps, run over all seven.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "nodes/bayer/tests/ZokPlanes.h"

namespace {

using zok_test::Method;
using zok_test::Planes;

// Each TEST_P below runs once for every entry of zok_test::methods(), so a failing property is
// reported under the name of the set-up that breaks it.
class ZokEngines : public testing::TestWithParam<Method> {};

// A constant mosaic has no edges to choose between, so every output sample must equal the value's
// own round trip, lut_out[lut_in[v]]. The values straddle 254/255 and reach both ends of the
// 16-bit range, and the two sizes differ in width and in height.
TEST_P(ZokEngines, FlatFieldComesBackThroughBothTables) {
    for (const uint16_t v : {0, 254, 300, 1000, 40000, 65535}) {
        for (const auto& size : {std::pair<uint32_t, uint32_t>{8, 8}, {16, 12}}) {
            Planes planes(size.first, size.second);
            planes.fill([v](uint32_t, uint32_t) { return v; });
            auto engine = GetParam().make(planes, 10);
            ASSERT_TRUE(engine);
            const uint16_t expected = engine->lut_out[engine->lut_in[v]];
            // The round trip may drift by rounding in each table. The bound is 1 + v / 500 in
            // integer division, so 1 at v = 254 and 81 at v = 40000.
            EXPECT_NEAR(expected, v, 1 + v / 500);
            engine->run(1, 1);
            for (const uint16_t out : planes.output()) {
                ASSERT_EQ(out, expected) << "flat " << v << " at " << size.first;
            }
        }
    }
}

// With the output conversion off (second run argument 0), each site's own sample must sit in its
// own plane as lut_in of the mosaic value, untouched by the interpolation around it.
TEST_P(ZokEngines, OwnSiteSamplesStayBeforeTheOutputTable) {
    Planes planes(12, 10);
    std::mt19937 random(7);
    // A fixed seed makes the random mosaic the same on every run.
    planes.fill([&](uint32_t, uint32_t) { return static_cast<uint16_t>(random() & 0xFFFF); });
    auto engine = GetParam().make(planes, 40);
    ASSERT_TRUE(engine);
    engine->run(1, 0);
    for (uint32_t r = 0; r < 10; ++r) {
        for (uint32_t c = 0; c < 12; ++c) {
            const uint16_t own = engine->lut_in[planes.bayer.at(r, c)];
            // The plane a site samples follows the GRBG layout of red_site and blue_site, and
            // every other site is green.
            const DebayerPlane& plane = zok_test::red_site(r, c)    ? planes.red
                                        : zok_test::blue_site(r, c) ? planes.blue
                                                                    : planes.green;
            ASSERT_EQ(plane.at(r, c), own) << r << ", " << c;
        }
    }
}

// A smooth colour image through a GRBG filter: every plane lands near the
// truth, so a plane mix-up or a misplaced neighbour shows.
TEST_P(ZokEngines, SmoothImageComesBackCloseToTheTruth) {
    const uint32_t w = 32, h = 24;
    // Each plane is a smooth ramp over the 32 x 24 image: red rises from 8000 to 28000 across,
    // green from 12000 to 27000 down, and blue falls from 30000 to 20000 towards the far corner.
    auto truth = [](int plane, uint32_t r, uint32_t c) {
        const double x = c / 31.0, y = r / 23.0;
        const double v = plane == 0   ? 8000 + 20000 * x
                         : plane == 1 ? 12000 + 15000 * y
                                      : 30000 - 10000 * x * y;
        return static_cast<uint16_t>(v);
    };
    Planes planes(w, h);
    // Each mosaic site takes the truth of the plane it samples, so a perfect engine would give
    // back the truth everywhere.
    planes.fill([&](uint32_t r, uint32_t c) {
        return truth(zok_test::red_site(r, c) ? 0 : zok_test::blue_site(r, c) ? 2 : 1, r, c);
    });
    auto engine = GetParam().make(planes, 64);
    ASSERT_TRUE(engine);
    engine->run(1, 1);
    const DebayerPlane* out[3] = {&planes.red, &planes.green, &planes.blue};
    for (int p = 0; p < 3; ++p) {
        double error = 0;
        // Two rows and two columns at each edge are left out, where edge handling rather than
        // interpolation decides, so the mean is taken over 28 x 20 = 560 samples.
        for (uint32_t r = 2; r + 2 < h; ++r) {
            for (uint32_t c = 2; c + 2 < w; ++c) {
                error += std::abs(out[p]->at(r, c) - truth(p, r, c));
            }
        }
        EXPECT_LT(error / ((w - 4) * (h - 4)), 300) << "plane " << p;
    }
}

// Saturated, alternating and noisy mosaics at every threshold must give identical output from a
// single run and from a second engine run twice on an identical copy.
TEST_P(ZokEngines, ExtremeMosaicsStayInRangeAndRepeatByteForByte) {
    struct Pattern {
        const char* name;
        uint16_t (*value)(uint32_t, uint32_t);
    };
    const Pattern patterns[] = {
        {"all 0", [](uint32_t, uint32_t) -> uint16_t { return 0; }},
        {"all 65535", [](uint32_t, uint32_t) -> uint16_t { return 65535; }},
        {"checkerboard",
         [](uint32_t r, uint32_t c) -> uint16_t { return ((r ^ c) & 1) ? 65535 : 0; }},
        {"cell checkerboard",
         [](uint32_t r, uint32_t c) -> uint16_t {
             // Alternates whole 2 x 2 cells, so each cell is flat while its neighbours jump
             // between 0 and 65535.
             return (((r >> 1) ^ (c >> 1)) & 1) ? 65535 : 0;
         }},
        {"lone spikes",
         [](uint32_t r, uint32_t c) -> uint16_t { return (r % 5 == 2 && c % 3 == 1) ? 65535 : 7; }},
        {"noise",
         [](uint32_t r, uint32_t c) -> uint16_t {
             // The unsigned products wrap modulo 2^32 and the shift keeps the upper 16 bits,
             // giving a fixed noise pattern without a random engine.
             return static_cast<uint16_t>((r * 7919u + c * 104729u) * 2654435761u >> 16);
         }},
    };
    // The thresholds sit at the bottom of the unsigned range, at its top bit and at its maximum,
    // and each is paired with every pattern.
    for (const uint32_t threshold : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
        for (const Pattern& pattern : patterns) {
            Planes first(10, 8), second(10, 8);
            first.fill(pattern.value);
            second.fill(pattern.value);
            auto engine = GetParam().make(first, threshold);
            ASSERT_TRUE(engine);
            engine->run(1, 1);
            // The same engine again, warm, on a second copy.
            auto other = GetParam().make(second, threshold);
            ASSERT_TRUE(other);
            other->run(1, 1);
            // The second run starts from whatever the first left in the planes and in the engine,
            // yet it must still match the single run of the first engine.
            other->run(1, 1);
            EXPECT_EQ(first.output(), second.output()) << pattern.name << " " << threshold;
        }
    }
}

// The expected refusals depend on the engine kind. Names with neither "sharp" nor "hw" are the
// row-pair engines, which refuse 4 x 4 where the other two accept it. Width 2, height 5 and width
// 7 are refused by all, and 4 x 8 is accepted by all.
TEST_P(ZokEngines, RefusesSizesOutsideItsPlanes) {
    const bool lowmem = std::string(GetParam().name).find("sharp") == std::string::npos &&
                        std::string(GetParam().name).find("hw") == std::string::npos;
    struct Case {
        uint32_t width, height;
        bool lowmem_ok, other_ok;
    };
    const Case cases[] = {{4, 4, false, true},
                          {4, 8, true, true},
                          {2, 8, false, false},
                          {6, 5, false, false},
                          {7, 8, false, false}};
    for (const Case& c : cases) {
        Planes planes(c.width, c.height);
        // A refusal must print its reason and an accepted size must print nothing, so stdout is
        // captured around make.
        testing::internal::CaptureStdout();
        const bool made = GetParam().make(planes, 0) != nullptr;
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(made, lowmem ? c.lowmem_ok : c.other_ok) << c.width << " x " << c.height;
        EXPECT_EQ(text.empty(), made) << text;
    }
}

// gtest allows only letters, digits and underscores in parameter names, so the hyphens of the
// set-up names become underscores.
INSTANTIATE_TEST_SUITE_P(Methods, ZokEngines, testing::ValuesIn(zok_test::methods()),
                         [](const testing::TestParamInfo<Method>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
