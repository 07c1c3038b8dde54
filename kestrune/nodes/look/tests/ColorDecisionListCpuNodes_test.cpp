/*
 * Checks the colour decision list CPU nodes through the look test harness. The cases cover
 * untouched defaults, global offset, saturation and slope on single samples, and the three-plane
 * minimum. They also cover the switch to a grade read from frame headers, refused header data,
 * repeated cdl file requests, the Vyd node's first announcement of its grade, and the answers to
 * threading models.
 */
#include "nodes/look/ColorDecisionListCpuNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "nodes/look/tests/support/LookTestSupport.h"

namespace {

using kestrune_test::flatImage;
using kestrune_test::Image;
using kestrune_test::patternImage;
using kestrune_test::sameSamples;
using look_test::LookHarness;

// The harness's node must be a ColorDecisionListCpuFrame; otherwise dynamic_cast throws
// std::bad_cast.
const ColorDecisionListCpuFrame& frameOf(const LookHarness& h) {
    return dynamic_cast<const ColorDecisionListCpuFrame&>(*h.node);
}

// Returns the sample of plane c at row r and column x. The defaults read the first sample.
unsigned short at(const Image& image, int32_t c, int32_t r = 0, int32_t x = 0) {
    return image.color(c).row(r)[x];
}

TEST(ColorDecisionListCpuNode, DefaultsKeepTheImageInPlaceOrCopied) {
    for (const char* type : {"ColorDecisionList", "ColorDecisionListVyd"}) {
        SCOPED_TRACE(type);
        const Image input = patternImage(4, 9, 7, 3);
        LookHarness inPlace(type);
        EXPECT_TRUE(sameSamples(inPlace.run(input), input));
        LookHarness copy(type);
        // The second harness runs with its extra flag set. Both outputs must equal the input
        // sample for sample.
        EXPECT_TRUE(sameSamples(copy.run(input, true), input));
    }
}

TEST(ColorDecisionListCpuNode, GlobalOffsetAndSaturation) {
    // Each case sends its messages, runs a flat image and compares the sample at row 1, column 2
    // of each plane. With offset 100, input 100 reads 0 and 65535 reads 65435, so the offset is
    // subtracted from the sample. With -100, inputs from 65436 up saturate at 65535. With
    // saturation 0, pure red becomes its luma, 0.2126 x 65535 = 13932.7, which gives 13933.
    const struct {
        const char* name;
        std::vector<NamedValue> messages;
        Image input;
        std::vector<unsigned short> expected;
    } cases[] = {
        {"offset 100 reads entry 0 up to 100",
         {NamedValue("globalOffset", 100)},
         flatImage(2, 3, {100, 101, 65535}),
         {0, 1, 65435}},
        {"offset -100 saturates from 65436",
         {NamedValue("globalOffset", -100)},
         flatImage(2, 3, {65436, 65435, 0}),
         {65535, 65535, 100}},
        {"offset near the int range",
         {NamedValue("globalOffset", -2147483647 - 1)},
         flatImage(2, 3, {0, 1, 2}),
         {65535, 65535, 65535}},
        {"saturation 0 gives luma",
         {NamedValue("applySaturation", true), NamedValue("saturationParameter", 0.0)},
         flatImage(2, 3, {65535, 0, 0}),
         {13933, 13933, 13933}},
        {"slope 2 on red",
         {NamedValue("redSlope", 2.0)},
         flatImage(2, 3, {32767, 32767, 32768}),
         {65534, 32767, 32768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookHarness h("ColorDecisionList");
        for (const NamedValue& message : c.messages) {
            // Every message must be handled; otherwise the output would not reflect the grade
            // being tested.
            EXPECT_EQ(h.node->receiveMsg(message).returnType, Node::Handled);
        }
        const Image output = h.run(c.input);
        for (int32_t p = 0; p < 3; ++p) {
            EXPECT_EQ(at(output, p, 1, 2), c.expected[static_cast<size_t>(p)]) << "plane " << p;
        }
    }
}

TEST(ColorDecisionListCpuNode, RefusesImagesOfFewerThanThreePlanes) {
    for (const char* type : {"ColorDecisionList", "ColorDecisionListVyd"}) {
        LookHarness h(type);
        // The harness prefixes the node's error with the node id, and the text must match exactly,
        // including the plane count.
        EXPECT_EQ(
            kestrune_test::thrownMessage([&] { static_cast<void>(h.run(patternImage(2, 4, 4))); }),
            std::string("Processing failed in node ElementID(") + type +
                ":n)\n  - Minimum 3 color channels required (input image "
                "has only 2)");
    }
}

TEST(ColorDecisionListCpuNode, HeaderSourceMode) {
    const float grade[9] = {2.0f, 1.0f, 1.0f, 0.0f, -0.5f, 0.0f, 1.0f, 1.0f, 0.5f};
    const Image input = flatImage(2, 2, {20000, 40000, 16384});
    LookHarness h("ColorDecisionList");
    // The node's own grade has a green slope of 1.25, and the first run builds the tables once.
    static_cast<void>(h.send("greenSlope", 1.25));
    const Image own = h.run(input);
    EXPECT_EQ(frameOf(h).tableBuilds, 1);

    // Without a header datum the switch waits; the grade stays.
    EXPECT_TRUE(h.send("sourceMode", std::string("Header")).outputsDirty);
    // No header datum is present yet, so the own grade still applies and nothing is recorded in
    // storage.
    EXPECT_TRUE(sameSamples(h.run(input), own));
    EXPECT_TRUE(h.storage.values.empty());

    // The first frame carrying one takes its grade, rebuilds the tables and announces it.
    look_test::addHeader(h.metadata, grade);
    // The header sets red slope 2, green offset -0.5 and blue power 0.5. Red 20000 doubles to
    // 40000. Green 40000 is 0.6104 of full scale, and subtracting 0.5 leaves 0.1104 x 65535, which
    // gives 7233. Blue 16384 is a quarter, whose square root is one half, 32768.
    const Image graded = h.run(input);
    EXPECT_EQ(at(graded, 0), 40000);
    EXPECT_EQ(at(graded, 1), 7233);
    EXPECT_EQ(at(graded, 2), 32768);
    EXPECT_EQ(frameOf(h).tableBuilds, 2);
    const std::vector<boost::any> slopes = h.recorded("greenSlope");
    ASSERT_EQ(slopes.size(), 1u);
    EXPECT_EQ(boost::any_cast<double>(slopes[0]), 1.0);
    // All nine grade values of the header are stored.
    EXPECT_EQ(h.storage.values.size(), 9u);
    EXPECT_EQ(boost::any_cast<double>(h.recorded("bluePower")[0]), 0.5);

    // Later frames do not read the header again.
    const float other[9] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    // A different header on a later frame must leave the output unchanged.
    look_test::addHeader(h.metadata, other);
    EXPECT_TRUE(sameSamples(h.run(input), graded));

    // Back to "Node": the own grade returns and is announced again.
    static_cast<void>(h.send("sourceMode", std::string("Node")));
    // The own grade comes back, green slope 1.25 is announced again, and this causes the third
    // table build.
    EXPECT_TRUE(sameSamples(h.run(input), own));
    EXPECT_EQ(boost::any_cast<double>(h.recorded("greenSlope").back()), 1.25);
    EXPECT_EQ(frameOf(h).tableBuilds, 3);
}

TEST(ColorDecisionListCpuNode, RefusedHeaderDataKeepTheGrade) {
    // The red slope here is infinite. In the second block the header datum is a plain string. In
    // both cases the first frame throws, and the next frame passes the input through unchanged.
    const float infinite[9] = {1.0f / 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    const Image input = flatImage(2, 2, {1000, 2000, 3000});
    {
        LookHarness h("ColorDecisionList");
        look_test::addHeader(h.metadata, infinite);
        static_cast<void>(h.send("sourceMode", std::string("Header")));
        EXPECT_THROW(h.run(input), ErrorValue);
        EXPECT_TRUE(sameSamples(h.run(input), input));
    }
    {
        LookHarness h("ColorDecisionListVyd");
        h.metadata.set(new MetaDatum("OxelFileHeaderV3", std::string("not a header")));
        static_cast<void>(h.send("sourceMode", std::string("Header")));
        EXPECT_THROW(h.run(input), ErrorValue);
        EXPECT_TRUE(sameSamples(h.run(input), input));
    }
}

TEST(ColorDecisionListCpuNode, CdlFileRequestRebuildsOncePerName) {
    LookHarness h("ColorDecisionList");
    const Image input = patternImage(3, 4, 4);
    static_cast<void>(h.run(input));
    // Stdout is captured while the same file name is sent a hundred more times between frames.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(h.send("cdlFile", std::string("grade.cdl")).outputsDirty);
    for (int i = 0; i < 100; ++i) {
        static_cast<void>(h.run(input));
        static_cast<void>(h.send("cdlFile", std::string("grade.cdl")));
    }
    // The notice appears once and only one extra table build happens, so a repeated name triggers
    // nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Loading CDL file not yet implemented ... ");
    EXPECT_EQ(frameOf(h).tableBuilds, 2);
}

TEST(ColorDecisionListCpuNodeVyd, AnnouncesItsGradeAtTheFirstFrame) {
    LookHarness h("ColorDecisionListVyd");
    // Power goes to green only. In the output, red 100 minus offset 100 gives 0.
    static_cast<void>(h.send("setRgbPower", std::string("1 0.25 1")));
    static_cast<void>(h.send("globalOffset", 100));
    const Image output = h.run(flatImage(1, 1, {100, 65535, 65535}));
    EXPECT_EQ(at(output, 0), 0);
    EXPECT_EQ(boost::any_cast<std::string>(h.recorded("setRgbSlope").at(0)), "1 1 1");
    EXPECT_EQ(boost::any_cast<std::string>(h.recorded("setRgbPower").at(0)), "1 0.25 1");
    // A second frame adds no stored values: the three triplets are announced only at the first
    // frame.
    static_cast<void>(h.run(flatImage(1, 1, {0, 0, 0})));
    EXPECT_EQ(h.storage.values.size(), 3u);
}

TEST(ColorDecisionListCpuNode, ThreadingModelAnswers) {
    LookHarness h("ColorDecisionList");
    const Node::MsgResult answer = h.send("setThreadingModel", std::string("fibres"));
    EXPECT_EQ(answer.returnType, Node::Failed);
    // rfind with position 0 checks that the failure text begins with the node id.
    EXPECT_EQ(answer.getMsg().rfind("ElementID(ColorDecisionList:n): ", 0), 0u);
    EXPECT_EQ(h.send("setThreadingModel", std::string("pthread-pool")).returnType, Node::Handled);
}

}  // namespace
