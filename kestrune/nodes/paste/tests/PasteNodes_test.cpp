/*
 * Tests the CPU Paste node and placeImage. The node places its input at an x/y offset on a canvas
 * of a given size, filled with a background colour. placeImage works out the overlapping areas of
 * input and output. PasteHarness connects one input to the node; messages set the canvas size,
 * offsets and background, and run() produces the output. The tests cover the area arithmetic under
 * extreme offsets, borders, clipping, background clamping, refused frames, metadata, the disabled
 * pass-through and message answers.
 */
#include "nodes/paste/PasteNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "nodes/paste/PastePlugin.h"
#include "nodes/scale/tests/ScaleNodeHarness.h"

namespace {

using scale_nodes_test::Image;
using scale_nodes_test::noiseImage;
using scale_nodes_test::samples;
using ::testing::Each;
using ::testing::HasSubstr;

const PasteNodesPlugin& plugin() {
    static const PasteNodesPlugin instance;
    return instance;
}

struct PasteHarness : scale_nodes_test::NodeHarness<PasteCpuNode, PasteNodesPlugin> {
    explicit PasteHarness(const Image& input) : NodeHarness(plugin(), "Paste") {
        connect(node->inPort, producer0, input);
    }
};

TEST(PlaceImageTest, Areas) {
    // Each AOI reads as top row, height, left column, width. For a 10×10 input at 4/6 on an 8×8
    // canvas, 8−4 columns and 8−6 rows fit, so the input's AOI {0,2,0,4} lands at {6,2,4,4}. No
    // overlap, a zero side or an extreme offset gives empty AOIs.
    const struct {
        int64_t inW, inH, outW, outH, x, y;
        Brovik::AOI in, out;
    } cases[] = {
        {1920, 1080, 2048, 1152, 64, 36, {0, 1080, 0, 1920}, {36, 1080, 64, 1920}},
        {1920, 1080, 1920, 1080, -100, -50, {50, 1030, 100, 1820}, {0, 1030, 0, 1820}},
        {10, 10, 8, 8, 4, 6, {0, 2, 0, 4}, {6, 2, 4, 4}},
        {10, 10, 8, 8, 8, 0, {}, {}},
        {10, 10, 8, 8, -10, 0, {}, {}},
        {10, 10, 8, 8, INT32_MAX, INT32_MAX, {}, {}},
        {10, 10, 8, 8, INT32_MIN, INT32_MIN, {}, {}},
        {10, 10, 8, 8, INT32_MIN + 2, 0, {}, {}},
        {0, 10, 8, 8, 0, 0, {}, {}},
        {10, 10, 8, 0, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        const PlacedAreas areas = placeImage(c.inW, c.inH, c.outW, c.outH, c.x, c.y);
        EXPECT_EQ(areas.in, c.in) << c.x << "," << c.y << " " << areas.in.toString();
        EXPECT_EQ(areas.out, c.out) << c.x << "," << c.y << " " << areas.out.toString();
    }
}

TEST(PasteCpuNodeTest, PastesOnABorderedCanvas) {
    const Image input = noiseImage(3, 1080, 1920);
    PasteHarness h(input);
    // 2048−1920 and 1152−1080 leave 64 columns and 36 rows on each side, and the border loop
    // checks those for the default background 0.
    h.send("setXSize", 2048);
    h.send("setYSize", 1152);
    h.send("setXOffset", 64);
    h.send("setYOffset", 36);
    const Image& out = h.run();
    ASSERT_EQ(out.cols(), 2048);
    ASSERT_EQ(out.rows(), 1152);
    EXPECT_EQ(samples(out, Brovik::AOI(36, 1080, 64, 1920)), samples(input));
    for (const Brovik::AOI& border :
         {Brovik::AOI(0, 36, 0, 2048), Brovik::AOI(1116, 36, 0, 2048), Brovik::AOI(36, 1080, 0, 64),
          Brovik::AOI(36, 1080, 1984, 64)}) {
        EXPECT_THAT(samples(out, border), Each(0)) << border.toString();
    }
}

TEST(PasteCpuNodeTest, ANegativeOffsetCutsTheInput) {
    const Image input = noiseImage(3, 1080, 1920);
    PasteHarness h(input);
    // With no size set, the canvas keeps the input's 1920×1080. Shifting by −100/−50 leaves a
    // 100-column strip at the right and a 50-row strip at the bottom, filled with the background
    // (blue 7, red 0).
    h.send("setXOffset", -100);
    h.send("setYOffset", -50);
    h.send("setBgColorBlue", 7);
    const Image& out = h.run();
    ASSERT_EQ(out.cols(), 1920);
    ASSERT_EQ(out.rows(), 1080);
    EXPECT_EQ(out.planes()[1](0, 0), input.planes()[1](50, 100));
    EXPECT_EQ(samples(out, Brovik::AOI(0, 1030, 0, 1820)),
              samples(input, Brovik::AOI(50, 1030, 100, 1820)));
    EXPECT_THAT(samples(Image(Image::mapAOI(out, Brovik::AOI(0, 1080, 1820, 100)).planes()[2])),
                Each(7));
    EXPECT_THAT(samples(Image(Image::mapAOI(out, Brovik::AOI(1030, 50, 0, 1920)).planes()[0])),
                Each(0));
}

TEST(PasteCpuNodeTest, BackgroundValuesAreClampedSamples) {
    // Background values are stored as samples, not on an 8-bit scale: 255 stays 255, and values
    // outside 0..65535 are clamped. Column 7 lies past the 4-wide input, and a fourth colour plane
    // gets 0.
    const struct {
        int red;
        unsigned short sample;
    } cases[] = {{255, 255}, {65535, 65535}, {70000, 65535}, {-5, 0}};
    for (const auto& c : cases) {
        PasteHarness h(noiseImage(4, 4, 4));
        h.send("setXSize", 8);
        h.send("setBgColorRed", c.red);
        h.send("setBgColorGreen", 1);
        h.send("setBgColorBlue", 2);
        const Image& out = h.run();
        ASSERT_EQ(out.colors(), 4);
        EXPECT_EQ(out.planes()[0](3, 7), c.sample) << c.red;
        EXPECT_EQ(out.planes()[1](3, 7), 1);
        EXPECT_EQ(out.planes()[2](3, 7), 2);
        EXPECT_EQ(out.planes()[3](3, 7), 0);
    }
}

TEST(PasteCpuNodeTest, NoOverlapGivesTheBackground) {
    // The input is 8 wide and the canvas keeps that width, so 8, 9 and −8 already miss it. The
    // INT32 limits check for wrapping.
    for (int x : {8, 9, -8, INT32_MAX, INT32_MIN}) {
        PasteHarness h(noiseImage(3, 4, 8));
        h.send("setXOffset", x);
        h.send("setBgColorGreen", 300);
        const Image& out = h.run();
        ASSERT_EQ(out.cols(), 8);
        EXPECT_THAT(samples(Image(out.planes()[0])), Each(0)) << x;
        EXPECT_THAT(samples(Image(out.planes()[1])), Each(300)) << x;
    }
}

TEST(PasteCpuNodeTest, FramesItRefuses) {
    // The canvas side limit is 16384, and an empty input image is refused. failure() returns the
    // whole wrapped error text, including the node id line.
    const struct {
        Image input;
        int width;
        std::string cause;
    } cases[] = {
        {noiseImage(3, 4, 8), 16385,
         "invalid output image size 16385x4 (each side must be at most 16384)"},
        {Image(), 8, "invalid input image [0][0][0]"},
    };
    for (const auto& c : cases) {
        PasteHarness h(c.input);
        h.send("setXSize", c.width);
        EXPECT_EQ(h.failure(), "Processing failed in node ElementID(Paste:n)\n  - " + c.cause);
    }
}

TEST(PasteCpuNodeTest, CopiesTheMetadataAndPassesThroughWhileDisabled) {
    const Image input = noiseImage(3, 4, 8);
    PasteHarness h(input);
    h.producer0.metaData.set(new MetaDatum("note", std::string("from source")));
    h.send("setXOffset", 1);
    h.run();
    EXPECT_EQ(h.node->outPort.metaData.count("note"), 1);
    // After disable, the output equals the input even though the offset of 1 is still set.
    ASSERT_EQ(h.send("disable", true).returnType, Node::Handled);
    EXPECT_EQ(samples(h.run()), samples(input));
}

TEST(PasteCpuNodeTest, MessageAnswers) {
    // Resending the current value, including the default background 0, is handled without dirtying
    // outputs. A string value is refused, and the Overlay message is unknown to Paste.
    PasteHarness h(noiseImage(3, 4, 4));
    const struct {
        const char* name;
        boost::any value;
        Node::MsgReturnType type;
        bool changed;
        std::string text;
    } cases[] = {
        {"setXSize", 10, Node::Handled, true, ""},
        {"setXSize", 10, Node::Handled, false, ""},
        {"setYOffset", -3, Node::Handled, true, ""},
        {"setBgColorGreen", 0, Node::Handled, false, ""},
        {"setBgColorGreen", 5, Node::Handled, true, ""},
        {"setBgColorGreen", 5, Node::Handled, false, ""},
        {"setBgColorRed", std::string("5"), Node::Failed, false,
         "ElementID(Paste:n): invalid data type std::"},
        {"setBlendfactorAsPercent", 5, Node::UnknownMessage, false,
         "ElementID(Paste:n): unknown message type 'setBlendfactorAsPercent'"},
    };
    for (const auto& c : cases) {
        const Node::MsgResult answer = h.send(c.name, c.value);
        EXPECT_EQ(answer.returnType, c.type) << c.name;
        EXPECT_EQ(answer.outputsDirty, c.changed) << c.name;
        EXPECT_THAT(answer.getMsg(), HasSubstr(c.text)) << c.name;
    }
}

}  // namespace
