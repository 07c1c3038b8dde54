/*
 * Drives single resize nodes through a harness that connects a generated input, sends messages as
 * a host would, and runs one frame or collects its failure text. The cases fix the output sizes
 * each type derives, the frames the node refuses, the widest outputs each method handles, the area
 * and 8:3 border options, the answer and dirty flag of each message, and pass-through while
 * disabled.
 */
#include "nodes/resize/NodeImgProcResize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SarthIP/Resample.h"
#include "nodes/resize/ResizePlugin.h"
#include "nodes/scale/tests/ScaleNodeHarness.h"

namespace {

using scale_nodes_test::Image;
using scale_nodes_test::makeImage;
using scale_nodes_test::noiseImage;
using scale_nodes_test::samples;
using ::testing::HasSubstr;

using Harness = scale_nodes_test::NodeHarness<NodeImgProcResize, NodeImgProcResizePlugin>;

const NodeImgProcResizePlugin& plugin() {
    static const NodeImgProcResizePlugin instance;
    return instance;
}

// With an empty cause, the result is the fixed start of any frame failure of a node named n of
// that type.
std::string failedIn(const char* type, const std::string& cause) {
    return std::string("Processing failed in node ElementID(") + type + ":n)\n  - " + cause;
}

struct ResizeHarness : Harness {
    explicit ResizeHarness(const char* type, const Image& input) : Harness(plugin(), type) {
        connect(node->inPort, producer0, input);
    }
};

TEST(ResizeNodeTest, OutputSizes) {
    // Traced: with width 0 the width follows the height at the input's aspect, 1920 x 540 / 1080 =
    // 960, and with height 0 the height is 1000 x 1080 / 1920 = 562.5, truncated to 562. By scale,
    // 2880 x 2/3 = 1920, 7 x 1/2 = 3.5 gives 3, and 5 x 1/2 gives 2. The last case expects the
    // same 3x2 only if the product is not formed in 32 bits.
    const struct {
        const char* type;
        int32_t inWidth, inHeight;
        int a, b;  // width and height, or numerator and denominator
        bool anamorph;
        int32_t width, height;
    } cases[] = {
        {"resample", 1920, 1080, 0, 540, false, 960, 540},
        {"resample", 1920, 1080, 1000, 0, false, 1000, 562},
        {"resample", 64, 48, 30, 20, false, 30, 20},
        {"ResampleByScale", 2880, 1620, 2, 3, false, 1920, 1080},
        {"ResampleByScale", 2880, 1620, 2, 3, true, 1920, 540},
        {"ResampleByScale", 7, 5, 1, 2, false, 3, 2},
        // 7 x 1e9 wraps in 32 bits.
        {"ResampleByScale", 7, 5, 1000000000, 2000000000, false, 3, 2},
    };
    for (const auto& c : cases) {
        const bool sizeMode = std::string(c.type) == "resample";
        ResizeHarness h(c.type, scale_nodes_test::constantImage(3, c.inHeight, c.inWidth, 1000));
        h.send("setMethod", 1);
        h.send(sizeMode ? "setOutputImgWidth" : "setScaleFractionNumerator", c.a);
        h.send(sizeMode ? "setOutputImgHeight" : "setScaleFractionDenominator", c.b);
        h.send("setScaleAnamorph", c.anamorph);
        const Image& out = h.run();
        EXPECT_EQ(out.cols(), c.width) << c.type << " " << c.a << "/" << c.b;
        EXPECT_EQ(out.rows(), c.height) << c.type << " " << c.a << "/" << c.b;
        // Sending 0 for one side still reads back the derived value here, so the stored fields
        // hold the computed size after the frame.
        EXPECT_EQ(h.node->outputWidth(), c.width);
        EXPECT_EQ(h.node->outputHeight(), c.height);
        EXPECT_EQ(out.colors(), 3);
    }
}

// An 8x4 input, constant at 1000, is resized to 16x12 with the default method 0. Row 0 lies past
// the source and reads 0, while a middle row reads 999 rather than 1000, in line with the
// 65534/65536 bilinear scale noted in the wide-output test.
TEST(ResizeNodeTest, BilinearUpscalingReachesAboveTheSource) {
    // The first output rows lie above the first source row.
    ResizeHarness h("resample", scale_nodes_test::constantImage(3, 4, 8, 1000));
    h.send("setOutputImgWidth", 16);
    h.send("setOutputImgHeight", 12);
    const Image& out = h.run();
    ASSERT_EQ(out.rows(), 12);
    EXPECT_EQ(out.planes()[0](0, 8), 0);
    EXPECT_EQ(out.planes()[2](6, 8), 999);
}

// Each message set is answered Handled, yet the frame fails. Width 2147483617 is one past
// kMaxOutputSide, INT32_MAX - 31 = 2147483616. ResampleByScale with no messages keeps numerator 0
// and so a zero size. Method 17 is stored but fails only when a resize is needed. 1, 2 and 6
// colours are refused, while other tests pass 3, 4 and 5.
TEST(ResizeNodeTest, FramesItRefuses) {
    const std::string sizeFailure = "invalid output image size ";
    const struct {
        const char* type;
        int32_t colors;
        std::vector<std::pair<const char*, boost::any>> messages;
        std::string cause;
    } cases[] = {
        {"resample", 3, {{"setOutputImgWidth", 0}, {"setOutputImgHeight", 0}}, sizeFailure},
        {"ResampleByScale", 3, {}, sizeFailure},  // numerator 0
        {"resample",
         3,
         {{"setOutputImgWidth", 2147483617}, {"setOutputImgHeight", 4}},
         sizeFailure},
        {"resample", 3, {{"setOutputImgWidth", -4}, {"setOutputImgHeight", 4}}, sizeFailure},
        {"resample", 1, {}, "invalid number of colors"},
        {"resample", 2, {}, "invalid number of colors"},
        {"resample", 6, {}, "invalid number of colors"},
        {"resample",
         3,
         {{"setMethod", 17}},
         " could not resize\n  -  undefined resizing method. Please send a \"setMethod\" message"},
        {"resample",
         3,
         {{"setInputAOI", Brovik::AOI(4, 8, 0, 4)}},
         "map: AOI [4:8][0:4] is empty or outside of matrix of size 16x8"},
    };
    for (const auto& c : cases) {
        ResizeHarness h(c.type, noiseImage(c.colors, 8, 16));
        for (const auto& message : c.messages) {
            ASSERT_EQ(h.send(message.first, message.second).returnType, Node::Handled);
        }
        const std::string thrown = h.failure();
        // rfind from position 0 matches only at the start, so the failure text must begin with the
        // node's prefix.
        EXPECT_EQ(thrown.rfind(failedIn(c.type, ""), 0), 0u) << thrown;
        EXPECT_THAT(thrown, HasSubstr(c.cause));
    }
}

// The inputs are constant at 1234, so every method but bilinear must give a flat output at any
// width. Bilinear refuses rows over 16384 samples but takes columns of any height. A width past
// kMaxOutputSide fails the size check, while 2000000000 passes that check and fails when its row
// is allocated.
TEST(ResizeNodeTest, WideOutputsAreBoundOnlyByWhatAPlaneAndTheBilinearRowsHold) {
    const struct {
        int32_t method;
        int32_t inCols, inRows;
        int32_t width, height;
        const char* cause;  // empty: the output is made and stays flat
    } cases[] = {
        {1, 17000, 4, 17000, 3, ""},
        {1, 40960, 4, 40000, 2, ""},
        {4, 17000, 4, 16385, 3, ""},
        {4, 40960, 4, 40000, 3, ""},
        {2, 17000, 4, 17000, 3, ""},
        {10, 17000, 4, 16500, 2, ""},
        {13, 17000, 4, 17000, 3, ""},
        {14, 8500, 2, 17000, 4, ""},
        // The bilinear method keeps its own row limit; columns of any height.
        {0, 170, 4, 17000, 3, "Destination image line lenght=17000 to large, Linit is 16384"},
        {0, 8, 200, 4, 17000, ""},
        // Sides beyond a 32-bit plane, or rows beyond memory's reach, are refused.
        {1, 16, 4, 2147483617, 3,
         "invalid output image size 2.14748e+09x3 (each side must be 1 to "
         "2147483616)"},
        {1, 16, 4, 2000000000, 3, "bytes are too long"},
    };
    for (const auto& c : cases) {
        ResizeHarness h("resample", scale_nodes_test::constantImage(3, c.inRows, c.inCols, 1234));
        h.send("setMethod", c.method);
        h.send("setOutputImgWidth", c.width);
        h.send("setOutputImgHeight", c.height);
        if (*c.cause != 0) {
            EXPECT_THAT(h.failure(), HasSubstr(c.cause)) << "method " << c.method << " " << c.width;
            continue;
        }
        const Image& out = h.run();
        ASSERT_EQ(out.cols(), c.width) << "method " << c.method;
        ASSERT_EQ(out.rows(), c.height) << "method " << c.method;
        if (c.method == 0) {
            continue;  // bilinear scales by 65534/65536 and reaches past the source
        }
        const std::vector<unsigned short> all = samples(out);
        EXPECT_EQ(std::count(all.begin(), all.end(), 1234), static_cast<long>(all.size()))
            << "method " << c.method << " to " << c.width << "x" << c.height;
    }
}

// Scaling 1920x1080 by 1/2 gives 960x540, the same size as the area, so the area's samples must
// come out unchanged; the output size is derived from the whole input, not from the area.
TEST(ResizeNodeTest, AnAreaIsCopiedUnscaledIntoTheWholeInputsSize) {
    const Image input = noiseImage(3, 1080, 1920);
    ResizeHarness h("ResampleByScale", input);
    h.send("setScaleFractionNumerator", 1);
    h.send("setScaleFractionDenominator", 2);
    const Brovik::AOI area(100, 540, 300, 960);
    ASSERT_EQ(h.send("setInputAOI", area).returnType, Node::Handled);
    const Image& out = h.run();
    ASSERT_EQ(out.cols(), 960);
    ASSERT_EQ(out.rows(), 540);
    EXPECT_EQ(samples(out), samples(input, area));
}

// 1917x1078 with the 8:3 option gives 1944x1104: each side is raised to a multiple of 8 (1920 and
// 1080) and then 24 is added. The picture starts 12 samples from the top and left, leaving a
// 15-wide right border and a 14-high bottom border.
TEST(ResizeNodeTest, For83DownsamplingWritesIntoTheBorderedArea) {
    const Image input = noiseImage(3, 1080, 1920);
    ResizeHarness h("resample", input);
    h.send("setOutputImgWidth", 1917);
    h.send("setOutputImgHeight", 1078);
    ASSERT_EQ(h.send("setFor83DownSampling", true).returnType, Node::Handled);
    const Image& out = h.run();
    ASSERT_EQ(out.cols(), 1944);
    ASSERT_EQ(out.rows(), 1104);
    // The border outside the picture is 0.
    EXPECT_EQ(out.planes()[1](0, 0), 0);
    EXPECT_EQ(out.planes()[2](1103, 1943), 0);
    EXPECT_EQ(out.planes()[0](12 + 1078, 12 + 100), 0);
    Image direct(1, 1078, 1917, Brovik::ImgAlignment(), scale_nodes_test::heap());
    // The reference resamples only the first plane, straight to 1917x1078 with method 0, the
    // node's default; the picture cut from the bordered output must match it sample for sample.
    ASSERT_FALSE(Brovik::Resample(direct.planes()[0], input.planes()[0], 1078.0 / 1080,
                                  1917.0 / 1920, 0.0, 0.0, 0)
                     .isError());
    const Image picture = Image::mapAOI(out, Brovik::AOI(12, 1078, 12, 1917));
    EXPECT_EQ(samples(Image(picture.planes()[0])), samples(direct));
}

// Numerator 1 over the default denominator 1 keeps the 6x4 size, so every method, even 17, returns
// the input's planes unchanged.
TEST(ResizeNodeTest, EqualSizesCopyThePlanesForEveryMethod) {
    const Image input = noiseImage(3, 4, 6);
    for (int method : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17}) {
        ResizeHarness h("ResampleByScale", input);
        h.send("setScaleFractionNumerator", 1);
        ASSERT_EQ(h.send("setMethod", method).returnType, Node::Handled);
        EXPECT_EQ(samples(h.run()), samples(input)) << "method " << method;
    }
}

// The lambda ignores its first argument, so each plane gets the same values. Copies of the first 4
// or 5 colours are scaled by 2/3 with one thread and with eight, and the planes past the third
// must match plane 0 either way.
TEST(ResizeNodeTest, ColoursBeyondTheThirdAreResampledToo) {
    // Every plane alike: each output plane must equal the first.
    const Image input =
        makeImage(5, 30, 40, [](int32_t, int32_t r, int32_t c) { return r * 1000 + c * 7; });
    for (int threads : {1, 8}) {
        for (int32_t colors : {4, 5}) {
            Image in(colors, 30, 40, Brovik::ImgAlignment(), scale_nodes_test::heap());
            Image view;
            view.map(input, Brovik::COI(0, colors));
            in.copy(view);
            ResizeHarness h("ResampleByScale", in);
            h.send("setNumCpuThreads", threads);
            h.send("setScaleFractionNumerator", 2);
            h.send("setScaleFractionDenominator", 3);
            const Image& out = h.run();
            ASSERT_EQ(out.colors(), colors);
            const std::vector<unsigned short> first = samples(Image(out.planes()[0]));
            for (int32_t c = 1; c < colors; ++c) {
                EXPECT_EQ(samples(Image(out.planes()[c])), first)
                    << colors << " colours, plane " << c << ", " << threads << " threads";
            }
        }
    }
}

// All messages go to one node in order. Resending a value the node already holds is no change.
// After setMethodByName "NN", setMethod 1 is no change, so that name stands for method 1. The area
// and the 8:3 flag are marked dirty even when resent unchanged.
TEST(ResizeNodeTest, MessageAnswers) {
    ResizeHarness h("ResampleByScale", noiseImage(3, 4, 4));
    const struct {
        const char* name;
        boost::any value;
        Node::MsgReturnType type;
        bool changed;
        std::string text;
    } cases[] = {
        {"setScaleFractionNumerator", 2, Node::Handled, true, ""},
        {"setScaleFractionNumerator", 2, Node::Handled, false, ""},
        {"setScaleFractionDenominator", 0, Node::Failed, false,
         "ElementID(ResampleByScale:n): cannot process message: scale fraction denominator 0 is "
         "below 1"},
        {"setScaleFractionDenominator", -3, Node::Failed, false, "denominator -3 is below 1"},
        {"setScaleFractionDenominator", 3, Node::Handled, true, ""},
        {"setScaleFractionDenominator", 2.0, Node::Failed, false,
         "ElementID(ResampleByScale:n): invalid data type double in message "
         "'setScaleFractionDenominator' (boost::bad_any_cast"},
        {"setMethodByName", std::string("NN"), Node::Handled, true, ""},
        {"setMethod", 1, Node::Handled, false, ""},
        {"setMethodByName", std::string("cspline"), Node::Handled, true, ""},
        {"setMethodByName", std::string("Bicubic"), Node::Failed, false,
         "ElementID(ResampleByScale:n): cannot process message: unknown resampling method "
         "'Bicubic'"},
        {"setInputAOI", Brovik::AOI(), Node::Handled, true, ""},
        {"setInputAOI", Brovik::AOI(), Node::Handled, true, ""},
        {"setFor83DownSampling", false, Node::Handled, true, ""},
        {"setNumCpuThreads", 1, Node::Handled, true, ""},
        {"setNumCpuThreads", 1, Node::Handled, false, ""},
        {"setThreadingModel", std::string("default"), Node::Handled, false, ""},
        {"setThreadingGroupId", std::string("g"), Node::Handled, true, ""},
        {"setWhatever", 1, Node::UnknownMessage, false,
         "ElementID(ResampleByScale:n): unknown message type 'setWhatever'"},
    };
    for (const auto& c : cases) {
        const Node::MsgResult answer = h.send(c.name, c.value);
        EXPECT_EQ(answer.returnType, c.type) << c.name;
        EXPECT_EQ(answer.outputsDirty, c.changed) << c.name;
        EXPECT_THAT(answer.getMsg(), HasSubstr(c.text)) << c.name;
    }
}

// The width stored while disabled takes effect once the node is enabled, even though only the
// height is sent afterwards.
TEST(ResizeNodeTest, ADisabledNodeStoresSizesWithoutMarking) {
    const Image input = noiseImage(3, 8, 8);
    ResizeHarness h("resample", input);
    ASSERT_EQ(h.send("disable", true).returnType, Node::Handled);
    const Node::MsgResult stored = h.send("setOutputImgWidth", 4);
    EXPECT_EQ(stored.returnType, Node::Handled);
    EXPECT_FALSE(stored.outputsDirty);
    EXPECT_EQ(samples(h.run()), samples(input));
    ASSERT_EQ(h.send("disable", false).returnType, Node::Handled);
    h.send("setOutputImgHeight", 4);
    EXPECT_EQ(h.run().cols(), 4);
}

// The unknown model is accepted as a message and only fails the next frame, when the threading
// parameters are checked.
TEST(ResizeNodeTest, ABadThreadingModelFailsTheFrame) {
    ResizeHarness h("resample", noiseImage(3, 8, 8));
    h.send("setThreadingModel", std::string("fibres"));
    EXPECT_THAT(h.failure(), HasSubstr("setThreadingModel failed"));
}

}  // namespace
