/*
 * Tests the debayer base class through an engine whose run does nothing. set_domains builds the
 * input and output tables: identities in a linear domain and a logarithmic pair in the log domain.
 * It refuses bad domains or depths by printing lines and returning 0. set_planes refuses colour
 * planes whose size differs from the mosaic. split_bayer and copy_bayer_samples put each mosaic
 * sample in the plane of its site, and apply_output_lut maps colour samples through lut_out.
 */
#include "nodes/bayer/engines/debayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "nodes/bayer/tests/ZokPlanes.h"

namespace {

using zok_test::Planes;

// run does nothing, so only the base class's tables and plane helpers are exercised.
class BareEngine : public debayer {
public:
    void run(int, int) override {}
};

// Runs call with stdout captured, hands its return value back through result and returns what it
// printed.
std::string captured(const std::function<int()>& call, int& result) {
    testing::internal::CaptureStdout();
    result = call();
    return testing::internal::GetCapturedStdout();
}

// In the log internal domain the depth becomes 16 bits whatever was asked. The tables then hold
// 65536 entries and map 0 to 255 and 65535 onto themselves.
TEST(Debayer, LogTablesHaveTheirCheckpointsAndInvertEachOther) {
    BareEngine engine;
    ASSERT_EQ(engine.set_domains(0, 1, 0, 12), 1);
    EXPECT_EQ(engine.in_bits, 16);
    EXPECT_EQ(engine.internal_max, 65535);
    ASSERT_EQ(engine.lut_in.size(), 65536u);
    ASSERT_EQ(engine.lut_out.size(), 65536u);
    EXPECT_EQ(engine.lut_in[254], 254);
    EXPECT_EQ(engine.lut_in[255], 255);
    EXPECT_EQ(engine.lut_out[255], 255);
    EXPECT_EQ(engine.lut_in[65535], 65535);
    EXPECT_EQ(engine.lut_out[65535], 65535);
    // A point computed independently: ln(1000 - 255 + 100) against ln(100).
    const double la = std::log(100.0), lb = std::log(65535 - 255 + 100.0);
    // Above 255 the table follows ln(v - 255 + 100), scaled so that 255 to 65535 fill the span of
    // 65280. For v = 1000 the ratio is about 0.329, giving about 21745.
    EXPECT_EQ(engine.lut_in[1000],
              static_cast<int>(std::floor((std::log(845.0) - la) / (lb - la) * 65280 + 255.5)));
    // The tolerance 1 + v / 1000 allows 1 at the low end and 66 at 65520.
    for (int v : {0, 254, 255, 256, 1000, 4095 * 16, 65535}) {
        EXPECT_NEAR(engine.lut_out[engine.lut_in[v]], v, 1 + v / 1000) << v;
    }
}

// A linear domain keeps the requested depth: 12 bits give internal_max 4095 and identity tables of
// 4096 entries.
TEST(Debayer, LinearDomainTablesAreIdentitiesOfTheBitDepth) {
    BareEngine engine;
    ASSERT_EQ(engine.set_domains(0, 0, 0, 12), 1);
    EXPECT_EQ(engine.internal_max, 4095);
    ASSERT_EQ(engine.lut_in.size(), 4096u);
    ASSERT_EQ(engine.lut_out.size(), 4096u);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(engine.lut_in[i], i);
        ASSERT_EQ(engine.lut_out[i], i);
    }
}

TEST(Debayer, DomainRefusalsPrintTheirLines) {
    struct Case {
        uint8_t in, internal, out, bits;
        std::string text;
    };
    // Non-zero input or output domains, an internal domain of 2, and depths of 0 or 17 are each
    // refused with result 0. The printed text is matched exactly, down to the space after each
    // newline.
    const Case cases[] = {
        {1, 1, 0, 16,
         "Debayer Error:\tInput and Output domains can be only 0, i.e. the input and output "
         "domains are linear.\n "},
        {0, 1, 1, 16,
         "Debayer Error:\tInput and Output domains can be only 0, i.e. the input and output "
         "domains are linear.\n "},
        {0, 2, 0, 16,
         "Debayer Error:\tThe internal domain value must be either 0 or 1:\n "
         "Debayer Error:\t\t0 - Linear domain\n Debayer Error:\t\t1 - Log domain\n "},
        {0, 0, 0, 17, "Debayer Error:\tThe bit depth must be between 1 and 16, not 17.\n "},
        {0, 0, 0, 0, "Debayer Error:\tThe bit depth must be between 1 and 16, not 0.\n "},
    };
    for (const Case& c : cases) {
        BareEngine engine;
        int result = -1;
        const std::string text =
            captured([&] { return engine.set_domains(c.in, c.internal, c.out, c.bits); }, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(text, c.text);
    }
}

TEST(Debayer, PlaneSizeMismatchNamesTheFirstPlaneInOrder) {
    struct Case {
        uint32_t red_w, green_h, blue_w;
        const char* text;
    };
    // The second case puts both green and blue out of size, yet only Green is printed. The check
    // therefore stops at the first mismatch, in the order red, green, blue.
    const Case cases[] = {
        {6, 4, 4, "Red"},
        {4, 6, 6, "Green"},
        {4, 4, 6, "Blue"},
    };
    for (const Case& c : cases) {
        Planes planes(4, 4);
        planes.red.width = c.red_w;
        planes.green.height = c.green_h;
        planes.blue.width = c.blue_w;
        BareEngine engine;
        int result = -1;
        const std::string text = captured(
            [&] {
                return engine.set_planes(&planes.bayer, &planes.red, &planes.green, &planes.blue);
            },
            result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(text, std::string("Debayer Error:\t") + c.text +
                            " component and Bayer pattern image must have the same dimension.\n ");
    }
}

TEST(Debayer, SplitCopyAndOutputTableTouchTheirPositions) {
    Planes planes(4, 4);
    // Every mosaic value, 5000 + 10 r + c, lies above the 12-bit table. The split therefore writes
    // 4095 at each own site and 0 at every other site of each plane.
    planes.fill([](uint32_t r, uint32_t c) { return static_cast<uint16_t>(5000 + 10 * r + c); });
    BareEngine engine;
    ASSERT_EQ(engine.set_planes(&planes.bayer, &planes.red, &planes.green, &planes.blue), 1);
    ASSERT_EQ(engine.set_domains(0, 0, 0, 12), 1);
    engine.split_bayer();
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            // Samples beyond 12 bits are limited to the table.
            const uint16_t own = 4095;
            const bool is_green = (r + c) % 2 == 0;
            EXPECT_EQ(planes.red.at(r, c), zok_test::red_site(r, c) ? own : 0);
            EXPECT_EQ(planes.green.at(r, c), is_green ? own : 0);
            EXPECT_EQ(planes.blue.at(r, c), zok_test::blue_site(r, c) ? own : 0);
        }
    }
    planes.red.at(0, 0) = 77;
    // copy_bayer_samples writes the raw mosaic values, not the table outputs, and only at own
    // sites. Red (0, 0) is a green site, so the 77 written there stays.
    engine.copy_bayer_samples();
    EXPECT_EQ(planes.red.at(0, 1), 5001);
    EXPECT_EQ(planes.green.at(1, 1), 5011);
    EXPECT_EQ(planes.blue.at(1, 0), 5010);
    EXPECT_EQ(planes.red.at(0, 0), 77);

    // Switching to the log domain rebuilds the tables. 255 is a fixed point of lut_out, while
    // 30000 and the copied 5001 are mapped.
    ASSERT_EQ(engine.set_domains(0, 1, 0, 16), 1);
    planes.green.at(2, 2) = 255;
    planes.green.at(2, 0) = 30000;
    engine.apply_output_lut();
    EXPECT_EQ(planes.green.at(2, 2), 255);
    EXPECT_EQ(planes.green.at(2, 0), engine.lut_out[30000]);
    EXPECT_EQ(planes.red.at(0, 1), engine.lut_out[5001]);
}

}  // namespace
