/*
 * Tests the CPU colour nodes end to end through the kestrune_test helpers: each node is built by
 * type name, configured by messages, and run on small synthetic images, either in place or in copy
 * mode. The checks compare outputs with hand-worked samples, with double-precision reference
 * models of the matrix and HLS saturation arithmetic, or with the input itself. configured() gives
 * every node a one-thread "None" model and requires each message to be Handled, so most tests only
 * supply a type and a message list. Failure tests read both the thrown text, wrapped with the
 * node's ElementID, and the captured log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "framework/tests/support/CapturedLog.h"
#include "nodes/color/ColorNodesPlugin.h"
#include "nodes/color/tests/support/ColorTestSupport.h"

namespace {

using kestrune_test::flatImage;
using kestrune_test::Image;
using kestrune_test::makeColorNode;
using kestrune_test::patternImage;
using kestrune_test::runNode;
using kestrune_test::sameSamples;
using kestrune_test::send;
using kestrune_test::thrownMessage;
using kestrune_test::useThreads;
using ::testing::Contains;
using ::testing::HasSubstr;

using Messages = std::vector<NamedValue>;

// A node of the type with the messages applied (threaded types get one thread).
std::unique_ptr<NodeImgProcMonadic> configured(const std::string& type, const Messages& messages) {
    auto node = makeColorNode(type);
    // A threaded node without a model fails its first frame (see
    // ThreadedNodesNeedAThreadingModel), so every node gets model "None" with one thread before
    // its messages are sent.
    useThreads(*node, "None", 1);
    for (const NamedValue& message : messages) {
        const Node::MsgResult answer = node->receiveMsg(message);
        // A message that is not Handled fails the test with the type, the message name and the
        // node's reply, but the node is still returned and used.
        EXPECT_EQ(answer.returnType, Node::Handled)
            << type << " " << message.name << ": " << answer.getMsg();
    }
    return node;
}

// Reads plane c, row r, column x of an image.
unsigned short sample(const Image& image, int32_t c, int32_t r, int32_t x) {
    return image.color(c).row(r)[x];
}

// Parameters that make every type compute, and an input it accepts.
struct Working {
    const char* type;
    Messages messages;
    // Plane count of the input; 4 gives a fourth plane that the in-place/copy test expects most
    // types to leave alone.
    int32_t colors;
};
// Built once as a function-local static and shared by the in-place and disabled tests; each
// message set is meant to change the image, which the test below asserts.
const std::vector<Working>& workingSetups() {
    static const std::vector<Working> setups{
        {"Brightness",
         {NamedValue("setBrightness", 1.3), NamedValue("setImageDataOffsetValue", 64)},
         4},
        {"Saturation", {NamedValue("setSaturation", 0.6)}, 4},
        {"Monochrome", {}, 4},
        {"ColorBalance",
         {NamedValue("setColorBalanceRed", 1.7), NamedValue("setColorBalanceBlue", 0.4)},
         4},
        {"ColorTemperature", {NamedValue("setColorTemperature", 5555.0)}, 4},
        {"ColorOffset", {NamedValue("setColorOffset", -300)}, 4},
        {"ColorOffsetRGB", {NamedValue("setGreenColorOffset", 900)}, 4},
        {"Gamma", {NamedValue("setGamma", 0.7)}, 4},
        {"Gain", {NamedValue("setGain", -0.5)}, 4},
        {"VideoCurve", {}, 4},
        {"ColorMatrix", {NamedValue("set01", 0.2), NamedValue("set20", -0.3)}, 4},
        {"ColorMatrixAdaptive",
         {NamedValue("set01", 0.2), NamedValue("setSaturationLowThreshold", 0.01),
          NamedValue("setSaturationHighThreshold", 0.2)},
         4},
        {"ColorMatrixAdaptiveGainOffs", {NamedValue("set12", 0.4)}, 4},
        {"HighlightDesaturation", {}, 4},
        {"BayerColorBalance",
         {NamedValue("bayerPattern", std::string("GBRG")), NamedValue("setColorBalanceRed", 2.0)},
         1},
        {"SaturationMatrix", {NamedValue("setSaturationFactor", 0.3)}, 4},
    };
    return setups;
}

TEST(ColorCpuNodes, InPlaceAndCopyGiveTheSameImage) {
    for (const Working& setup : workingSetups()) {
        SCOPED_TRACE(setup.type);
        const Image input = patternImage(setup.colors, 6, 7, 3);
        auto inPlaceNode = configured(setup.type, setup.messages);
        auto copyNode = configured(setup.type, setup.messages);
        // runNode works in place by default; passing true selects copy mode, which must keep the
        // input intact.
        const kestrune_test::RunResult inPlace = runNode(*inPlaceNode, input);
        const kestrune_test::RunResult copy = runNode(*copyNode, input, true);
        EXPECT_TRUE(inPlace.wroteInPlace);
        EXPECT_FALSE(copy.wroteInPlace);
        EXPECT_TRUE(copy.inputKept);
        EXPECT_TRUE(sameSamples(inPlace.output, copy.output));
        // Fails if a setup leaves every sample unchanged, so the message sets must actually alter
        // the pattern.
        EXPECT_FALSE(sameSamples(inPlace.output, input));
        // A successful frame clears the output port's dirty flag; the failure test checks that a
        // failed frame leaves it set.
        EXPECT_FALSE(inPlaceNode->outPort.dirty);
        const std::string type = setup.type;
        // Brightness and VideoCurve are excluded because they also change plane 3: in
        // PerPixelWorkedValues, Brightness 2.0 turns 9 into 18 and VideoCurve turns 32768 into
        // 46220.
        if (setup.colors == 4 && type != "Brightness" && type != "VideoCurve") {
            // Plane 3 is no colour: it passes unchanged, also when copied.
            for (const Image* output : {&inPlace.output, &copy.output}) {
                ASSERT_EQ(output->colors(), 4);
                for (int32_t r = 0; r < input.rows(); ++r) {
                    for (int32_t x = 0; x < input.cols(); ++x) {
                        ASSERT_EQ(sample(*output, 3, r, x), sample(input, 3, r, x));
                    }
                }
            }
        }
    }
}

TEST(ColorCpuNodes, DisabledNodesPassTheirInputThrough) {
    for (const Working& setup : workingSetups()) {
        SCOPED_TRACE(setup.type);
        auto node = configured(setup.type, setup.messages);
        // Disabling reports dirty outputs and a policy change; the input port then propagates data
        // instead of working in place.
        const Node::MsgResult answer = send(*node, "disable", true);
        EXPECT_TRUE(answer.outputsDirty && answer.policyChanged);
        EXPECT_EQ(node->inPort.dataAccessPolicy, DataAccessPropagate);
        const Image input = patternImage(2, 3, 5);  // even a shape the node refuses
        // Copy mode is requested, yet the helper still reports the output as written in place,
        // because the disabled node passes its input on unchanged.
        const kestrune_test::RunResult result = runNode(*node, input, true);
        EXPECT_TRUE(result.wroteInPlace);
        EXPECT_TRUE(sameSamples(result.output, input));
        static_cast<void>(send(*node, "disable", false));
        // Re-enabling restores the in-place access policy.
        EXPECT_EQ(node->inPort.dataAccessPolicy, DataAccessInPlace);
    }
}

TEST(ColorCpuNodes, FailuresAreLoggedAndWrappedWithTheNodeName) {
    // The expected text follows the node's wrapper. Bayer pattern letters are upper-cased before
    // they are checked ('rxgb' is reported as 'RXGB'), specifier positions count from 1 ('RGG'
    // lacks number 4), and with no bayerPattern message the pattern is empty. Monochrome weights
    // 1, −2, 1 add to 0, so they cannot be normalised.
    const struct {
        const char* type;
        Messages messages;
        int32_t colors;
        const char* failure;
    } cases[] = {
        {"ColorMatrix", {}, 2, "Minimum 3 color channels required (input image has only 2)"},
        {"SaturationMatrix", {}, 0, "Minimum 3 color channels required (input image has only 0)"},
        {"ColorMatrixAdaptive",
         {},
         1,
         "Minimum 3 color channels required (input image has only 1)"},
        {"ColorMatrixAdaptiveGainOffs", {NamedValue("setAlgorithm", 2)}, 3, "invalid algorithm 2"},
        {"Saturation", {}, 2, "saturation needs at least 3 color channels (image has only 2)"},
        {"Monochrome", {}, 2, "can't make a 2 channel image monochrome"},
        {"Monochrome", {}, 0, "can't make a 0 channel image monochrome"},
        {"Monochrome",
         {NamedValue("setMonochromeWeightRed", 1.0), NamedValue("setMonochromeWeightGreen", -2.0),
          NamedValue("setMonochromeWeightBlue", 1.0)},
         3,
         "can't normalise monochrome weights (1.000000, -2.000000, 1.000000): their sum is 0"},
        {"HighlightDesaturation", {}, 2, "number of colors to small (2), must be 3 at least"},
        {"HighlightDesaturation",
         {NamedValue("setDarkThreshold", 0.5), NamedValue("setLowThreshold", 0.4)},
         3,
         "thresholds (0.500000, 0.400000,0.850000,0.950000) are not monotone"},
        {"BayerColorBalance",
         {},
         1,
         "invalid bayer pattern '' (color specifier 1 is missing, must bei R,G or B"},
        {"BayerColorBalance",
         {NamedValue("bayerPattern", std::string("RGG"))},
         1,
         "invalid bayer pattern 'RGG' (color specifier 4 is missing, must bei R,G or B"},
        {"BayerColorBalance",
         {NamedValue("bayerPattern", std::string("rxgb"))},
         1,
         "invalid bayer pattern 'RXGB' (color specifier 'X' is not allowed, must bei R,G or B"},
        {"BayerColorBalance",
         {NamedValue("bayerPattern", std::string("RRGB"))},
         1,
         "invalid bayer pattern 'RRGB' (incorrect color counts)"},
        {"BayerColorBalance",
         {NamedValue("bayerPattern", std::string("RGGB"))},
         0,
         "a Bayer image needs one color plane (input image has 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        auto node = configured(c.type, c.messages);
        // Capture starts after configuration, so only the frame's own log lines are taken.
        kestrune_test::startLogCapture();
        // A default-constructed Image has no planes; it is used for the zero-plane cases.
        const Image input = c.colors == 0 ? Image() : patternImage(c.colors, 2, 3);
        // The exception text puts the node's ElementID (type plus ":n") on the first line and the
        // failure on an indented second line. The log carries the same failure after "::process
        // failed: ".
        EXPECT_EQ(
            thrownMessage([&] { runNode(*node, input); }),
            std::string("Processing failed in node ElementID(") + c.type + ":n)\n  - " + c.failure);
        EXPECT_THAT(
            kestrune_test::takeLoggedTexts(),
            Contains(std::string("ElementID(") + c.type + ":n)::process failed: " + c.failure));
        // A failed frame leaves the output port dirty, unlike the successful frames above.
        EXPECT_TRUE(node->outPort.dirty);
    }
}

TEST(ColorCpuNodes, ThreadedNodesNeedAThreadingModel) {
    for (const char* type : {"ColorMatrix", "SaturationMatrix", "ColorMatrixAdaptive",
                             "ColorBalance", "BayerColorBalance"}) {
        SCOPED_TRACE(type);
        // makeColorNode alone sets no threading model, so the model name is empty on the first
        // frame.
        auto node = makeColorNode(type);
        // Both messages go to every type and their answers are discarded. The pattern lets
        // BayerColorBalance pass its own check, so the frame reaches the threading failure.
        static_cast<void>(send(*node, "bayerPattern", std::string("RGGB")));
        static_cast<void>(send(*node, "set01", 0.5));
        const Image input = patternImage(3, 4, 4);
        // The failure is nested: a "setThreadingModel failed" line, then the reason naming the
        // empty model.
        EXPECT_EQ(thrownMessage([&] { runNode(*node, input); }),
                  std::string("Processing failed in node ElementID(") + type +
                      ":n)\n  - setThreadingModel failed\n  - invalid threading model ''");
        const Node::MsgResult bad = send(*node, "setThreadingModel", std::string("fastest"));
        EXPECT_EQ(bad.returnType, Node::Failed);
        EXPECT_THAT(bad.getMsg(), HasSubstr("invalid threading model 'fastest'"));
        // An integer is refused as a model, just as an unknown name is.
        EXPECT_EQ(send(*node, "setThreadingModel", 3).returnType, Node::Failed);
        // 1 << 30 = 1073741824 threads is refused, and the reply names the requested count.
        const Node::MsgResult tooMany = send(*node, "setNumCpuThreads", 1 << 30);
        EXPECT_EQ(tooMany.returnType, Node::Failed);
        EXPECT_THAT(tooMany.getMsg(), HasSubstr("setNumCpuThreads 1073741824 is more than"));
        // "default" is accepted without dirtying the outputs, and the next frame then runs.
        const Node::MsgResult good = send(*node, "setThreadingModel", std::string("default"));
        EXPECT_EQ(good.returnType, Node::Handled);
        EXPECT_FALSE(good.outputsDirty);
        EXPECT_NO_THROW(runNode(*node, input));
    }
}

// c = M·(x − o) + o with the operation order of the node.
Image matrixReference(const Image& in, const double m[3][3], double o) {
    // The clone supplies the shape, allocation and any planes beyond the first three, which are
    // left as they are.
    Image out = kestrune_test::cloneImage(in);
    for (int32_t r = 0; r < in.rows(); ++r) {
        for (int32_t x = 0; x < in.cols(); ++x) {
            const double v[3] = {sample(in, 0, r, x) - o, sample(in, 1, r, x) - o,
                                 sample(in, 2, r, x) - o};
            for (int32_t i = 0; i < 3; ++i) {
                const double c = (m[i][1] * v[1] + m[i][0] * v[0]) + m[i][2] * v[2] + o;
                out.color(i).row(r)[x] =
                    c < 0 ? 0 : (c > 65535 ? 65535 : static_cast<unsigned short>(c + 0.5));
            }
        }
    }
    return out;
}

TEST(ColorCpuNodes, ColorMatrixArithmeticAndIdentity) {
    const Image input = patternImage(3, 5, 9, 7);
    for (bool copyMode : {false, true}) {
        auto identity = configured("ColorMatrix", {NamedValue("set11", 1.0)});
        EXPECT_TRUE(sameSamples(runNode(*identity, input, copyMode).output, input));
    }
    const double m[3][3] = {{1.2, -0.1, -0.1}, {-0.25, 1.5, -0.25}, {0.05, -0.6, 1.55}};
    Messages messages{NamedValue("setImageDataOffsetValue", 4096)};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Builds the message name from row and column, e.g. "set12" for m[1][2] = −0.25.
            messages.emplace_back("set" + std::to_string(r) + std::to_string(c), m[r][c]);
        }
    }
    for (const char* type : {"ColorMatrix", "ColorMatrixAdaptive", "SaturationMatrix"}) {
        SCOPED_TRACE(type);
        Messages typed = messages;
        if (std::string(type) == "ColorMatrixAdaptive") {
            // Saturation never reaches the low threshold: the full matrix everywhere.
            typed.emplace_back("setSaturationLowThreshold", 2.0);
            typed.emplace_back("setSaturationHighThreshold", 3.0);
        }
        auto node = configured(type, typed);
        // All three matrix types accept the same set/offset messages and must give exactly the
        // reference samples.
        EXPECT_TRUE(sameSamples(runNode(*node, input).output, matrixReference(input, m, 4096)));
    }
}

TEST(ColorCpuNodes, AdaptiveMatrixKeepsSaturatedPixels) {
    // Row 0: grey; row 1: pure red (saturation 1); row 2: a blend pushed below the offset.
    Image input = flatImage(3, 1, {30000, 30000, 30000});
    input.color(0).row(1)[0] = 65535;
    input.color(1).row(1)[0] = 0;
    input.color(2).row(1)[0] = 0;
    const Messages matrix{NamedValue("set00", 0.5), NamedValue("set01", -0.8),
                          NamedValue("set11", 1.0), NamedValue("set22", 1.0)};
    auto node = configured("ColorMatrixAdaptive", matrix);
    const Image out = runNode(*node, input).output;
    EXPECT_EQ(sample(out, 0, 0, 0), 0);  // 0.5·30000 − 0.8·30000 < 0, gain 1
    EXPECT_EQ(sample(out, 1, 0, 0), 30000);
    EXPECT_EQ(sample(out, 0, 1, 0), 65535);  // unchanged
    EXPECT_EQ(sample(out, 1, 1, 0), 0);

    Messages withOffset = matrix;
    withOffset.emplace_back("setImageDataOffsetValue", 1000);
    withOffset.emplace_back("setNegativeValueGain", 0.0);
    auto offsetNode = configured("ColorMatrixAdaptive", withOffset);
    // With offset 1000, 0.5·29000 − 0.8·29000 is negative; with negative-value gain 0, red comes
    // out as exactly the offset, 1000, instead of 0.
    EXPECT_EQ(sample(runNode(*offsetNode, input).output, 0, 0, 0), 1000);
}

TEST(ColorCpuNodes, AdaptiveWeightRampsBetweenTheThresholds) {
    // Saturation 0.0931351 lies between 0.05 and 0.15: t = 0.431351, so red becomes
    // 0.568649·(0.5·40000) + 0.431351·40000.
    const Image input = flatImage(1, 1, {40000, 20000, 20000});
    auto adaptive =
        configured("ColorMatrixAdaptive",
                   {NamedValue("set00", 0.5), NamedValue("setSaturationLowThreshold", 0.05),
                    NamedValue("setSaturationHighThreshold", 0.15)});
    const Image out = runNode(*adaptive, input).output;
    // 0.568649·20000 + 0.431351·40000 ≈ 11372.98 + 17254.04 = 28627.02, which rounds to 28627;
    // green has no matrix change and stays 20000.
    EXPECT_EQ(sample(out, 0, 0, 0), 28627);
    EXPECT_EQ(sample(out, 1, 0, 0), 20000);
    // The derived thresholds of the gain/offset node (0.0039…, 0.0352…) lie below it:
    // the pixel keeps its values.
    auto gainOffs = configured("ColorMatrixAdaptiveGainOffs",
                               {NamedValue("setAlgorithm", 1), NamedValue("set00", 0.5)});
    // Algorithm 1 with set00 = 0.5 leaves red at 40000, because the pixel's saturation exceeds
    // both derived thresholds.
    EXPECT_EQ(sample(runNode(*gainOffs, input).output, 0, 0, 0), 40000);
}

TEST(ColorCpuNodes, GainOffsAlgorithms) {
    // Grey pixels have weight 0: both algorithms apply the full matrix.
    const Image grey = flatImage(1, 3, {20000, 20000, 20000});
    for (int algorithm : {0, 1}) {
        auto node = configured("ColorMatrixAdaptiveGainOffs",
                               {NamedValue("setAlgorithm", algorithm), NamedValue("set00", 1.5)});
        const Image out = runNode(*node, grey).output;
        // With weight 0, set00 = 1.5 scales grey red 20000 to 30000, while green keeps its
        // identity row.
        EXPECT_EQ(sample(out, 0, 0, 0), 30000) << algorithm;
        EXPECT_EQ(sample(out, 1, 0, 0), 20000);
    }
    // Algorithm 0 by hand: r = 4096, g = b = 0 → ri = 256; S = 2·65536 = 131072;
    // u = T(131072·2) >> 9 = 512; w = 512 − 512 = 0 … so raise the gain to 4:
    // u = 1024, w = 512; c0 = 1.5·4096 = 6144; (3584·6144 + 512·4096) >> 12 = 5888.
    auto node = configured("ColorMatrixAdaptiveGainOffs",
                           {NamedValue("setGain", 4.0), NamedValue("set00", 1.5)});
    const Image out = runNode(*node, flatImage(1, 1, {4096, 0, 0})).output;
    EXPECT_EQ(sample(out, 0, 0, 0), 5888);
    // Extreme offsets and matrices saturate instead of overflowing.
    auto extreme =
        configured("ColorMatrixAdaptiveGainOffs",
                   {NamedValue("setImageDataOffsetValue", std::numeric_limits<int>::min()),
                    NamedValue("set00", 1e300), NamedValue("setGain", 1e300)});
    // Only checks that the frame completes; the clamped samples are not compared.
    EXPECT_NO_THROW(runNode(*extreme, patternImage(3, 2, 2)));
}

TEST(ColorCpuNodes, PerPixelWorkedValues) {
    // Gain with offset 4096: 8192 → 12288, i.e. (8192 − 4096)·2 + 4096, while 0 falls below and
    // clamps to 0; gain 0 changes nothing. Gamma 2.0 maps 32768 to 16384 and keeps both ends.
    // ColorOffset at the int limits saturates at 0 or 65535 without wrapping and leaves plane 3
    // (4) alone.
    const struct {
        const char* type;
        Messages messages;
        // The number of values gives the plane count of the one-pixel input image.
        std::vector<unsigned short> in;  // one pixel, planes 0..
        // Saturation 0 gives HLS lightness (60000 + 1001)/2 = 30500.5 → 30500 on all three planes;
        // a grey pixel keeps its value at any factor. A one-plane Monochrome input and plane 3
        // pass unchanged.
        std::vector<unsigned short> out;
    } cases[] = {
        {"Gain",
         {NamedValue("setGain", 1.0), NamedValue("setImageDataOffsetValue", 4096)},
         {4096, 8192, 0},
         {4096, 12288, 0}},
        {"Gain", {NamedValue("setGain", 0.0)}, {123, 4567, 65535}, {123, 4567, 65535}},
        {"Gamma", {NamedValue("setGamma", 2.0)}, {32768, 0, 65535}, {16384, 0, 65535}},
        {"Brightness",
         {NamedValue("setBrightness", 2.0)},
         {40000, 1000, 7, 9},
         {65535, 2000, 14, 18}},
        {"ColorOffsetRGB",
         {NamedValue("setRedColorOffset", -1000)},
         {500, 500, 500},
         {0, 500, 500}},
        {"ColorOffset",
         {NamedValue("setColorOffset", std::numeric_limits<int>::max())},
         {1, 2, 3, 4},
         {65535, 65535, 65535, 4}},
        {"ColorOffset",
         {NamedValue("setColorOffset", std::numeric_limits<int>::min())},
         {65535, 2, 3},
         {0, 0, 0}},
        {"VideoCurve", {}, {1000, 1, 65535, 32768}, {4500, 5, 65519, 46220}},
        {"VideoCurve", {NamedValue("setConvertToVideo", false)}, {5000, 5}, {1111, 1}},
        {"ColorTemperature", {}, {1000, 1000, 1000, 1000}, {1539, 1000, 2951, 1000}},
        {"ColorTemperature",
         {NamedValue("setColorTemperature", 3250.0), NamedValue("setImageDataOffsetValue", 1000)},
         {1000, 3000, 2000},
         {1000, 3000, 3901}},
        {"ColorBalance", {NamedValue("setColorBalanceRed", 3.0)}, {1000}, {3000}},
        {"ColorBalance",
         {NamedValue("setColorBalanceGreen", 3.0), NamedValue("setImageDataOffsetValue", 4096)},
         {4096, 4096, 5000},
         {4096, 4096, 5000}},
        {"Saturation",
         {NamedValue("setSaturation", 0.0)},
         {60000, 20000, 1001},
         {30500, 30500, 30500}},
        {"Saturation", {NamedValue("setSaturation", 3.0)}, {777, 777, 777}, {777, 777, 777}},
        {"Monochrome", {}, {10000, 20000, 30000, 5}, {18596, 18596, 18596, 5}},
        {"Monochrome", {}, {1234}, {1234}},
        {"HighlightDesaturation", {}, {30000, 20000, 10000}, {30000, 20000, 10000}},
        {"HighlightDesaturation", {}, {65535, 65535, 60000}, {64904, 64904, 64904}},
        {"HighlightDesaturation", {}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const int32_t colors = static_cast<int32_t>(c.in.size());
        // A 1×1 image with as many planes as the case lists, using the default alignment and the
        // standard allocator.
        Image input(colors, 1, 1, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
        for (int32_t p = 0; p < colors; ++p) {
            input.color(p).row(0)[0] = c.in[static_cast<size_t>(p)];
        }
        auto node = configured(c.type, c.messages);
        const Image out = runNode(*node, input).output;
        for (int32_t p = 0; p < colors; ++p) {
            EXPECT_EQ(sample(out, p, 0, 0), c.out[static_cast<size_t>(p)]) << "plane " << p;
        }
    }
}

// The classic HLS model (hue in turns), on values / 65535.
double hueValue(double m1, double m2, double hue) {
    // Wraps the hue into [0, 1), so the shifted hues h ± 1/3 used for red and blue land in range.
    hue = hue - std::floor(hue);
    if (hue < 1.0 / 6.0)
        return m1 + (m2 - m1) * hue * 6.0;
    if (hue < 0.5)
        return m2;
    if (hue < 2.0 / 3.0)
        return m1 + (m2 - m1) * (2.0 / 3.0 - hue) * 6.0;
    return m1;
}
// Converts to HLS, multiplies the saturation by k (capped at 1), and converts back; equal channels
// skip hue and return the lightness on all three.
std::array<double, 3> referenceSaturation(double r, double g, double b, double k) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2.0;
    if (mx == mn)
        return {l, l, l};
    // The saturation denominator switches at lightness 0.5, as in the HLS model.
    const double s = l <= 0.5 ? (mx - mn) / (mx + mn) : (mx - mn) / (2.0 - mx - mn);
    const double rc = (mx - r) / (mx - mn), gc = (mx - g) / (mx - mn), bc = (mx - b) / (mx - mn);
    // The hue is computed in sixths of a turn from whichever channel holds the maximum, then
    // normalised into [0, 1) on the next line.
    double h = r == mx ? bc - gc : (g == mx ? 2.0 + rc - bc : 4.0 + gc - rc);
    h = h / 6.0 - std::floor(h / 6.0);
    // Only the upper bound is applied, so k = 0 yields s2 = 0 and a grey result; factors below −1
    // are tested apart below.
    const double s2 = std::min(s * k, 1.0);
    if (s2 == 0.0)
        return {l, l, l};
    const double m2 = l <= 0.5 ? l * (1.0 + s2) : l + s2 - l * s2;
    const double m1 = 2.0 * l - m2;
    return {hueValue(m1, m2, h + 1.0 / 3.0), hueValue(m1, m2, h), hueValue(m1, m2, h - 1.0 / 3.0)};
}

TEST(ColorCpuNodes, SaturationFollowsTheHlsModel) {
    const Image input = patternImage(3, 8, 16, 11);
    for (double k : {0.0, 0.5, 1.5, 4.0}) {
        auto node = configured("Saturation", {NamedValue("setSaturation", k)});
        const Image out = runNode(*node, input).output;
        for (int32_t r = 0; r < input.rows(); ++r) {
            for (int32_t x = 0; x < input.cols(); ++x) {
                const auto expected = referenceSaturation(sample(input, 0, r, x) / 65535.0,
                                                          sample(input, 1, r, x) / 65535.0,
                                                          sample(input, 2, r, x) / 65535.0, k);
                for (int32_t p = 0; p < 3; ++p) {
                    // A tolerance just over 1 allows the node's integer rounding to differ by one
                    // step from the double model.
                    EXPECT_NEAR(sample(out, p, r, x), expected[static_cast<size_t>(p)] * 65535.0,
                                1.001)
                        << k << " " << r << " " << x << " " << p;
                }
            }
        }
    }
    // Factors below −1 push the model outside the range: clamped (UBSan watches the
    // conversions), never wrapped.
    auto node = configured("Saturation", {NamedValue("setSaturation", -50.0)});
    const Image out = runNode(*node, flatImage(1, 1, {60000, 1000, 30000})).output;
    EXPECT_EQ(sample(out, 0, 0, 0), 0);
    EXPECT_EQ(sample(out, 1, 0, 0), 65535);
}

TEST(ColorCpuNodes, HighlightDesaturationGreysHighlightsFully) {
    auto node = configured("HighlightDesaturation", {});
    // luma of (62000, 62500, 63000) is above 0.95: all three become the luma.
    const Image out = runNode(*node, flatImage(1, 1, {62000, 62500, 63000})).output;
    // Rec. 601 weights: 62000·0.299 + 62500·0.587 + 63000·0.114 = 62407.5, about 0.952 of 65536,
    // which is above 0.95; each plane must equal 62408.
    const double luma = (62000 * 0.299 + 62500 * 0.587 + 63000 * 0.114) / 65536.0 * 65536.0;
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(sample(out, p, 0, 0), static_cast<unsigned short>(luma + 0.5));
    }
}

TEST(ColorCpuNodes, BayerBalanceByPatternPosition) {
    // GRBG: row 0 = G R G R G, row 1 = B G B G B; width 5 (odd), depth 12.
    auto node = configured(
        "BayerColorBalance",
        {NamedValue("bayerPattern", std::string("grbg")), NamedValue("setColorBalanceRed", 4.5),
         NamedValue("setColorBalanceBlue", 0.5), NamedValue("bitDepth", 12)});
    Image input = flatImage(2, 5, {500});
    input.color(0).row(1)[4] = 4000;
    const Image out = runNode(*node, input).output;
    // Gain 4.5 becomes 36864 = 4.5·8192, i.e. 13 fractional bits; red sits at odd columns of row
    // 0, so only those change.
    const unsigned short row0[5] = {500, 2250, 500, 2250, 500};  // 500·36864 >> 13 = 2250
    // Blue at even columns of row 1 is halved (500 → 250, and the 4000 sample → 2000), while green
    // keeps 500.
    const unsigned short row1[5] = {250, 500, 250, 500, 2000};
    for (int32_t x = 0; x < 5; ++x) {
        EXPECT_EQ(sample(out, 0, 0, x), row0[x]) << x;
        EXPECT_EQ(sample(out, 0, 1, x), row1[x]) << x;
    }
    // Depth 12 clamps at 4095.
    EXPECT_EQ(sample(runNode(*node, flatImage(1, 2, {1000})).output, 0, 0, 1), 4095);
}

TEST(ColorCpuNodes, BayerBalanceArithmeticIn64Bits) {
    // Gain 8 becomes 65536 in 13-bit fixed point, so 8000·65536 >> 13 = 64000. With offset 1000,
    // 3000 becomes (3000 − 1000)·2 + 1000 = 5000, and 0 goes negative and clamps to 0. A negative
    // gain likewise clamps to 0.
    const struct {
        double gain;
        int offset;
        unsigned short in;
        unsigned short out;
    } cases[] = {
        {4.5, 0, 60000, 65535},   // (s·G) beyond 32 bits
        {8.0, 0, 8000, 64000},    // gain 8 exactly: 8000·65536 >> 13
        {2.0, 1000, 0, 0},        // below the offset: negative, clamped to 0
        {2.0, 1000, 3000, 5000},  // around the offset
        {1e12, 0, 1, 65535},      // the fixed-point gain saturates at 32 bits
        {-3.0, 0, 100, 0},
    };
    for (const auto& c : cases) {
        auto node =
            configured("BayerColorBalance", {NamedValue("bayerPattern", std::string("RGGB")),
                                             NamedValue("setColorBalanceRed", c.gain),
                                             NamedValue("setImageDataOffsetValue", c.offset)});
        EXPECT_EQ(sample(runNode(*node, flatImage(1, 1, {c.in})).output, 0, 0, 0), c.out)
            << c.gain << " " << c.in;
    }
}

TEST(ColorCpuNodes, BayerMessages) {
    auto node = makeColorNode("BayerColorBalance");
    Node::MsgResult answer = send(*node, "bayerPattern", std::string("rggb"));
    EXPECT_TRUE(answer.outputsDirty);
    // The same pattern in other letter case is no change, so the outputs stay clean.
    EXPECT_FALSE(send(*node, "bayerPattern", std::string("RGGB")).outputsDirty);
    // Depths 0 and 17, negatives and INT_MAX are refused; 12 here and 14 in the concurrency test
    // are accepted.
    for (int depth : {0, 17, -1, std::numeric_limits<int>::max()}) {
        answer = send(*node, "bitDepth", depth);
        EXPECT_EQ(answer.returnType, Node::Failed) << depth;
        EXPECT_THAT(answer.getMsg(), HasSubstr("bitDepth"));
    }
    EXPECT_TRUE(send(*node, "bitDepth", 12).outputsDirty);
    // The pattern must be a string; an integer is refused.
    EXPECT_EQ(send(*node, "bayerPattern", 4).returnType, Node::Failed);
    // Only the mosaic plane is kept in copy mode.
    useThreads(*node, "None", 1);
    // A three-plane input in copy mode yields a one-plane output, with the input kept.
    const kestrune_test::RunResult copy = runNode(*node, patternImage(3, 4, 4), true);
    EXPECT_EQ(copy.output.colors(), 1);
    EXPECT_TRUE(copy.inputKept);
}

TEST(ColorCpuNodes, ParametersChangedAfterAFrameTakeEffect) {
    auto node = configured("SaturationMatrix", {NamedValue("setSaturationFactor", 0.0)});
    const Image input = flatImage(1, 1, {10000, 20000, 30000});
    const Image grey = runNode(*node, input).output;
    // Factor 0 makes the pixel grey, so red and blue are equal.
    EXPECT_EQ(sample(grey, 0, 0, 0), sample(grey, 2, 0, 0));
    static_cast<void>(send(*node, "setSaturationFactor", 1.0));
    // A second frame after changing the factor to 1 returns the input unchanged, so parameters are
    // not frozen by the first frame.
    EXPECT_TRUE(sameSamples(runNode(*node, input).output, input));

    auto bayer = configured("BayerColorBalance", {NamedValue("bayerPattern", std::string("RGGB"))});
    EXPECT_EQ(sample(runNode(*bayer, flatImage(1, 1, {1000})).output, 0, 0, 0), 1000);
    static_cast<void>(send(*bayer, "setColorBalanceRed", 2.0));
    // A red gain of 2 sent after the first frame doubles 1000 to 2000.
    EXPECT_EQ(sample(runNode(*bayer, flatImage(1, 1, {1000})).output, 0, 0, 0), 2000);
}

TEST(ColorCpuNodes, NonFiniteTemperatureIsRefused) {
    auto node = configured("ColorTemperature", {NamedValue("setColorTemperature", 4000.0)});
    const Node::MsgResult answer =
        send(*node, "setColorTemperature", std::numeric_limits<double>::quiet_NaN());
    // A NaN temperature is refused without dirtying the outputs, so the next frame still uses 4000
    // and red 1000 becomes 1809.
    EXPECT_EQ(answer.returnType, Node::Failed);
    EXPECT_FALSE(answer.outputsDirty);
    EXPECT_EQ(sample(runNode(*node, flatImage(1, 1, {1000, 1000, 1000})).output, 0, 0, 0), 1809);
}

}  // namespace

namespace {

TEST(ColorCpuNodes, FrameLogLines) {
    // Expected log lines of the first frame after the "Initializing" line. The identity matrix,
    // gain 0, VideoCurve and Monochrome add nothing more, and a 4-plane 2×3 pattern is logged as
    // 4x2x3.
    const struct {
        const char* type;
        Messages messages;
        std::vector<std::string> texts;
    } cases[] = {
        {"ColorMatrix", {NamedValue("set11", 1.0)}, {}},
        {"ColorMatrix",
         {NamedValue("set10", 0.5), NamedValue("setImageDataOffsetValue", 64)},
         {"ColorMatrixCpuNode processing 4x2x3  data offset 64"}},
        {"Gain", {NamedValue("setGain", 0.0)}, {}},
        {"Gain", {NamedValue("setGain", 0.5)}, {"GainCpuNode processing 4x2x3, gain 0.500000"}},
        {"ColorTemperature",
         {},
         {"ColorTemperatureCpuNode processing color channel 0: 4x2x3 factor 1.538600",
          "ColorTemperatureCpuNode processing color channel 1: 4x2x3 factor 1.000000",
          "ColorTemperatureCpuNode processing color channel 2: 4x2x3 factor 2.951000"}},
        {"ColorOffsetRGB",
         {NamedValue("setBlueColorOffset", -5)},
         {"ColorOffsetCpuNode processing 4x2x3, offsets: r 0, g 0, b -5"}},
        {"VideoCurve", {}, {}},
        {"Monochrome", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto node = configured(c.type, c.messages);
        kestrune_test::startLogCapture();
        static_cast<void>(runNode(*node, patternImage(4, 2, 3)));
        // The first frame initialises the node.
        std::vector<std::string> expected{std::string("ElementID(") + c.type + ":n)::Initializing"};
        for (const std::string& text : c.texts) {
            expected.push_back(std::string("ElementID(") + c.type + ":n)::" + text);
        }
        // The whole list is compared in order, so any extra or missing line fails.
        EXPECT_EQ(kestrune_test::takeLoggedTexts(), expected);
    }
}

}  // namespace
