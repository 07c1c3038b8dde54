/*
 * Tests the CPU Overlay node, which lays image one over image zero at an x/y offset and blends the
 * overlap by a percentage. Each test builds an OverlayHarness, which connects the two images to
 * the node's ports through the harness producers, sends messages by name and runs the node once.
 * The tests check the blend arithmetic with its rounding and clamping, placement under negative
 * and extreme offsets, inputs with different colour counts, a single connected input, metadata
 * merging and the answers to messages.
 */
#include "nodes/paste/OverlayNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "nodes/paste/PasteNodes.h"
#include "nodes/paste/PastePlugin.h"
#include "nodes/scale/tests/ScaleNodeHarness.h"

namespace {

using scale_nodes_test::constantImage;
using scale_nodes_test::Image;
using scale_nodes_test::makeImage;
using scale_nodes_test::noiseImage;
using scale_nodes_test::samples;
using ::testing::Each;
using ::testing::HasSubstr;

// One plugin instance serves all tests, and the harness creates nodes of type "Overlay" from it.
const PasteNodesPlugin& plugin() {
    static const PasteNodesPlugin instance;
    return instance;
}

struct OverlayHarness : scale_nodes_test::NodeHarness<OverlayCpuNode, PasteNodesPlugin> {
    OverlayHarness() : NodeHarness(plugin(), "Overlay") {}
    // Wires image0 into inPort0 and image1 into inPort1. The default constructor leaves both ports
    // unconnected.
    OverlayHarness(const Image& image0, const Image& image1) : OverlayHarness() {
        connect(node->inPort0, producer0, image0);
        connect(node->inPort1, producer1, image1);
    }
};

TEST(OverlayCpuNodeTest, BlendsTheOverlap) {
    // Expected values follow s0 + percent/100 × (s1 − s0), rounded and clamped to 0..65535. For
    // example, 150% of 1000/60000 gives 89500, clamped to 65535; 150% of 60000/1000 gives −28500,
    // clamped to 0; 25% of 0/65535 gives 16383.75, rounded to 16384.
    const struct {
        int percent;
        unsigned short s0, s1, expected;
    } cases[] = {
        {50, 1000, 2001, 1501},  // 1500.5 rounds up
        {0, 1000, 2001, 1000},  {100, 1000, 2001, 2001}, {150, 1000, 60000, 65535},
        {150, 60000, 1000, 0},  {25, 0, 65535, 16384},
    };
    for (const auto& c : cases) {
        OverlayHarness h(constantImage(3, 6, 8, c.s0), constantImage(3, 6, 8, c.s1));
        h.send("setBlendfactorAsPercent", c.percent);
        const Image& out = h.run();
        ASSERT_EQ(out.colors(), 3);
        EXPECT_THAT(samples(out), Each(c.expected)) << c.percent << "% of " << c.s0 << "/" << c.s1;
    }
}

TEST(OverlayCpuNodeTest, ImageOneSitsAtTheOffset) {
    const Image image0 = noiseImage(3, 40, 50);
    // Each sample encodes plane, row and column, so a match proves which pixel of image one landed
    // where.
    const Image image1 = makeImage(3, 40, 50, [](int32_t p, int32_t r, int32_t c) {
        return static_cast<unsigned short>(p * 10000 + r * 100 + c);
    });
    OverlayHarness h(image0, image1);
    h.send("setBlendfactorAsPercent", 100);
    // At −10/−10 the 40×50 image one covers output rows 0–29 and columns 0–39, and at 100% it
    // replaces image zero there.
    h.send("setXOffset", -10);
    h.send("setYOffset", -10);
    const Image& out = h.run();
    EXPECT_EQ(out.planes()[1](0, 0), image1.planes()[1](10, 10));
    // An AOI here reads as top row, height, left column, width.
    EXPECT_EQ(samples(out, Brovik::AOI(0, 30, 0, 40)),
              samples(image1, Brovik::AOI(10, 30, 10, 40)));
    // Columns 40–49 and rows 30–39 lie outside image one, so they keep image zero.
    EXPECT_EQ(samples(out, Brovik::AOI(0, 40, 40, 10)),
              samples(image0, Brovik::AOI(0, 40, 40, 10)));
    EXPECT_EQ(samples(out, Brovik::AOI(30, 10, 0, 50)),
              samples(image0, Brovik::AOI(30, 10, 0, 50)));
}

TEST(OverlayCpuNodeTest, NoOverlapGivesImageZero) {
    const Image image0 = noiseImage(3, 6, 8);
    // 8 and −8 move the 8-wide image one just off the canvas. The INT32 limits check that the
    // offset arithmetic does not wrap into an overlap.
    for (int x : {8, -8, INT32_MAX, INT32_MIN}) {
        OverlayHarness h(image0, constantImage(3, 6, 8, 9));
        h.send("setXOffset", x);
        EXPECT_EQ(samples(h.run()), samples(image0)) << x;
    }
}

TEST(OverlayCpuNodeTest, EveryColourBlendsWithTheOnlyPlaneOfImageOne) {
    OverlayHarness h(makeImage(3, 4, 4, [](int32_t p, int32_t, int32_t) { return 1000 * (p + 1); }),
                     constantImage(1, 4, 4, 5000));
    // With the default 50% blend, the single plane 5000 meets planes 1000, 2000 and 3000, giving
    // 3000, 3500 and 4000.
    const Image& out = h.run();
    ASSERT_EQ(out.colors(), 3);
    EXPECT_THAT(samples(Image(out.planes()[0])), Each(3000));
    EXPECT_THAT(samples(Image(out.planes()[1])), Each(3500));
    EXPECT_THAT(samples(Image(out.planes()[2])), Each(4000));

    // The other way round the output takes the larger colour count.
    OverlayHarness wider(constantImage(1, 4, 4, 5000),
                         makeImage(3, 4, 4, [](int32_t p, int32_t, int32_t) { return 1000 * p; }));
    // Plane 2 here blends image zero's single plane 5000 with image one's 2000, giving 3500.
    const Image& out3 = wider.run();
    ASSERT_EQ(out3.colors(), 3);
    EXPECT_THAT(samples(Image(out3.planes()[2])), Each(3500));
}

TEST(OverlayCpuNodeTest, ASingleInputIsCopiedWithItsMetadata) {
    const Image image1 = noiseImage(3, 4, 6);
    for (bool only1 : {true, false}) {
        OverlayHarness h;
        // Only one port is connected, either in1 or in0, and the same image goes through it.
        NodePortOutImg& producer = only1 ? h.producer1 : h.producer0;
        h.connect(only1 ? h.node->inPort1 : h.node->inPort0, producer, image1);
        producer.metaData.set(new MetaDatum("note", std::string("one")));
        const Image& out = h.run();
        EXPECT_EQ(samples(out), samples(image1));
        // The output is a copy in its own buffer, not the input's planes.
        EXPECT_NE(out.planes()[0].data(), image1.planes()[0].data());
        EXPECT_EQ(h.node->outPort.metaData.count("note"), 1);
    }
}

TEST(OverlayCpuNodeTest, MergesTheMetadataOfBothInputs) {
    OverlayHarness h(noiseImage(3, 4, 4), noiseImage(3, 4, 4));
    h.producer0.metaData.set(new MetaDatum("zero", 0));
    h.producer1.metaData.set(new MetaDatum("one", 1));
    h.run();
    EXPECT_EQ(h.node->outPort.metaData.count("zero"), 1);
    EXPECT_EQ(h.node->outPort.metaData.count("one"), 1);
}

TEST(OverlayCpuNodeTest, MessageAnswers) {
    // Resending a value equal to the current one (the default 50%, or offset 0) is handled without
    // marking outputs dirty. Overlay answers "disable" as an unknown message.
    OverlayHarness h(noiseImage(3, 4, 4), noiseImage(3, 4, 4));
    const struct {
        const char* name;
        boost::any value;
        Node::MsgReturnType type;
        bool changed;
        std::string text;
    } cases[] = {
        {"setBlendfactorAsPercent", 50, Node::Handled, false, ""},
        {"setBlendfactorAsPercent", 150, Node::Handled, true, ""},
        {"setXOffset", 0, Node::Handled, false, ""},
        {"setXOffset", 3, Node::Handled, true, ""},
        {"setYOffset", 1.5, Node::Failed, false,
         "ElementID(Overlay:n): invalid data type double in message 'setYOffset' ("},
        {"disable", true, Node::UnknownMessage, false,
         "ElementID(Overlay:n): unknown message type 'disable'"},
    };
    for (const auto& c : cases) {
        const Node::MsgResult answer = h.send(c.name, c.value);
        EXPECT_EQ(answer.returnType, c.type) << c.name;
        EXPECT_EQ(answer.outputsDirty, c.changed) << c.name;
        EXPECT_THAT(answer.getMsg(), HasSubstr(c.text)) << c.name;
    }
}

}  // namespace
