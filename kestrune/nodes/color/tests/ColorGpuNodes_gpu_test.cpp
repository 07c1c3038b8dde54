/*
 * Compares the colour GPU nodes with their CPU twins and checks how they build programs, reuse
 * textures and refuse bad input. The fixture owns one texture output port that every node under
 * test reads from. setInput uploads an image into that port, frame marks the node's input as new
 * and processes it, and run also downloads the node's output texture into an Image. Nodes come
 * from the colour plugin's createGpuNode, or are built directly when a test overrides the shader
 * source. Counters on the nodes (shaderBuilds, draws, factorUploads) show how much work each frame
 * did.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "framework/GpuImageTransfer.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/GpuTest.h"
#include "framework/tests/support/PortHostNode.h"
#include "nodes/color/ColorAdjustmentGpuNodes.h"
#include "nodes/color/ColorBalanceGpuNodes.h"
#include "nodes/color/ColorMatrixGpuNodes.h"
#include "nodes/color/ColorNodesPlugin.h"
#include "nodes/color/tests/support/ColorTestSupport.h"
#include "nodes/curves/CameraLutsPlugin.h"

namespace {

using kestrune_test::GpuTest;
using kestrune_test::Image;
using kestrune_test::thrownMessage;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// 256 x 256 pixels: plane 0 runs through every 16-bit code, plane 1
// backwards and plane 2 in a scattered order.
Image everyCode(int32_t colors) {
    // Image takes (planes, rows, columns); with 256 rows of 256 samples, code = r * 256 + x covers
    // 0 to 65535 once each in plane 0, and 65535 - code does the same backwards in plane 1.
    Image image(colors, 256, 256, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (int32_t r = 0; r < 256; ++r) {
        for (int32_t x = 0; x < 256; ++x) {
            const uint32_t code = static_cast<uint32_t>(r * 256 + x);
            const uint32_t values[3] = {code, 65535 - code, (code * 40503u) & 0xFFFFu};
            // Only the first `colors` entries are written, so a one-plane image holds just the
            // ascending codes.
            for (int32_t c = 0; c < colors; ++c) {
                image.color(c).row(r)[x] = static_cast<unsigned short>(values[c]);
            }
        }
    }
    return image;
}

class ColorGpuNodeTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        kestrune_test::startLogCapture();
        host.answer("out", &source);
    }
    void TearDown() override { kestrune_test::takeLoggedTexts(); }

    // Wanted lets a test reach type-specific members; if the created node is not a Wanted the cast
    // gives null, `made` keeps ownership and deletes it, and the caller gets an empty pointer.
    template <class Wanted = ColorGpuNode>
    std::unique_ptr<Wanted> make(const std::string& type) {
        std::unique_ptr<Node> made(
            ColorNodesPlugin().createGpuNode(type, ElementIdHashedString(type, "g"), &context));
        std::unique_ptr<Wanted> node(dynamic_cast<Wanted*>(made.get()));
        if (node) {
            // Ownership passes to `node` only after the cast succeeds, so the node is owned
            // exactly once.
            made.release();
            node->inPort.connect(&source);
        }
        return node;
    }
    void setInput(const Image& image) {
        // Sizes the source texture for the image before uploading into it; a new image size goes
        // through the same path.
        ASSERT_FALSE(vandor::prepareTextureFor(source.texture, &context, image).isError());
        ASSERT_FALSE(vandor::uploadImage(image, source.texture).isError());
    }
    void frame(ColorGpuNode& node) {
        // Marking the input as new lets the tests drive any number of frames from one uploaded
        // image.
        node.inPort.newData = true;
        node.process(&node.outPort, nullptr);
    }
    std::string failedFrame(ColorGpuNode& node) {
        return thrownMessage([&] { frame(node); });
    }
    Image run(ColorGpuNode& node, int32_t colors) {
        frame(node);
        vandor::Texture& out = node.outPort.texture;
        // The read-back image takes the output texture's own size, so it always matches what the
        // node drew.
        Image read(colors, out.getHeight(), out.getWidth(), Brovik::ImgAlignment(),
                   Oxel::Memory::StandardMemAllocator());
        const ErrorValue downloaded = vandor::downloadImage(out, read);
        EXPECT_FALSE(downloaded.isError()) << downloaded.getMsg();
        return read;
    }

    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutTexture source{&host, &context, "out"};
};

struct TwinCase {
    const char* type;
    std::vector<NamedValue> messages;
    int32_t colors;
    // Codes either way; HighlightDesaturation's ramps, where the GPU's luma of
    // code / 65535 meets the CPU's code / 65536, allow rampTolerance.
    int tolerance;
    int rampTolerance;
};

// Whether the CPU twin's luma of the pixel lies on a ramp of the default
// thresholds 0, 0.05, 0.85, 0.95.
bool onDesaturationRamp(const Image& in, int32_t r, int32_t x) {
    // Divides by 65536 as the CPU twin does, so a code of 65535 in every plane gives a luma just
    // under 1.
    const double luma = (in.color(0).row(r)[x] * 0.299 + in.color(1).row(r)[x] * 0.587 +
                         in.color(2).row(r)[x] * 0.114) /
                        65536.0;
    // The intervals are open: a luma exactly at a threshold counts as off the ramp and is held to
    // the tighter tolerance.
    return (luma > 0.0 && luma < 0.05) || (luma > 0.85 && luma < 0.95);
}

// Coefficients have at most six significant digits: the program holds them as
// the node's text does.
const std::vector<NamedValue> kMatrix{{"set00", 1.2},     {"set01", -0.15}, {"set02", -0.05},
                                      {"set10", -0.1},    {"set11", 1.3},   {"set12", -0.2},
                                      {"set20", 0.03125}, {"set21", -0.4},  {"set22", 1.375}};

// `first` is taken by value, so kMatrix stays unchanged when a case appends its own messages.
std::vector<NamedValue> with(std::vector<NamedValue> first, const std::vector<NamedValue>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST_F(ColorGpuNodeTest, EveryTypeGivesItsCpuTwinsCodesWithinTolerance) {
    const std::vector<TwinCase> cases{
        {"Gain", {{"setGain", 0.5}, {"setImageDataOffsetValue", 4096}}, 3, 1, 1},
        {"Gain", {{"setGain", -1.25}}, 3, 1, 1},
        {"Monochrome", {}, 3, 1, 1},
        {"Monochrome", {{"setMonochromeWeightRed", 0.5}, {"setNormalizeCoeffSum", false}}, 3, 1, 1},
        {"ColorOffset", {{"setColorOffset", -256}}, 3, 0, 0},
        {"ColorOffsetRGB",
         {{"setRedColorOffset", 1000}, {"setGreenColorOffset", -3}, {"setBlueColorOffset", 65535}},
         3,
         0,
         0},
        {"ColorTemperature",
         {{"setColorTemperature", 5650.0}, {"setImageDataOffsetValue", 256}},
         3,
         1,
         1},
        {"Brightness", {{"setBrightness", 1.25}, {"setImageDataOffsetValue", 4096}}, 3, 1, 1},
        {"Gamma", {{"setGamma", 0.45}}, 3, 1, 1},
        {"Gamma", {{"setGamma", 2.2}}, 3, 1, 1},
        {"HighlightDesaturation", {}, 3, 1, 10},
        {"Saturation", {{"setSaturation", 1.5}}, 3, 1, 1},
        {"Saturation", {{"setSaturation", 0.25}}, 3, 1, 1},
        {"ColorMatrix", with(kMatrix, {{"setImageDataOffsetValue", 256}}), 3, 1, 1},
        {"SaturationMatrix",
         with(kMatrix, {{"setSaturationFactor", 0.5}, {"setImageDataOffsetValue", 256}}), 3, 1, 1},
        {"ColorMatrixAdaptive",
         with(kMatrix, {{"setSaturationLowThreshold", 0.01}, {"setSaturationHighThreshold", 0.2}}),
         3, 1, 1},
        {"ColorMatrixAdaptiveGainOffs",
         with(kMatrix, {{"setAlgorithm", 1}, {"setGain", 0.01}, {"setOffs", 100.0}}), 3, 1, 1},
        {"ColorBalance",
         {{"setColorBalanceRed", 1.5},
          {"setColorBalanceGreen", 0.8},
          {"setColorBalanceBlue", 2.25},
          {"setImageDataOffsetValue", 256}},
         3,
         1,
         1},
        // Gains exact in 13 bits, the CPU's fixed point.
        {"BayerColorBalance",
         {{"bayerPattern", std::string("grbg")},
          {"setColorBalanceRed", 1.5},
          {"setColorBalanceBlue", 2.25},
          {"setColorBalanceGreen", 0.875}},
         1,
         1,
         1},
        {"BayerColorBalance",
         {{"bayerPattern", std::string("RGGB")},
          {"setColorBalanceRed", 3.0},
          {"setImageDataOffsetValue", 512}},
         1,
         1,
         1},
    };
    // Each case builds a fresh CPU and GPU node, so settings from one case never carry into the
    // next.
    for (const TwinCase& twin : cases) {
        SCOPED_TRACE(twin.type);
        const Image in = everyCode(twin.colors);
        std::unique_ptr<NodeImgProcMonadic> cpu = kestrune_test::makeColorNode(twin.type);
        kestrune_test::useThreads(*cpu, "None", 1);
        std::unique_ptr<ColorGpuNode> gpu = make(twin.type);
        ASSERT_NE(gpu, nullptr);
        for (const NamedValue& message : twin.messages) {
            // Every message must be handled by both twins; a message only one of them knows stops
            // the case here.
            ASSERT_EQ(cpu->receiveMsg(message).returnType, Node::Handled) << message.name;
            const Node::MsgResult answer = gpu->receiveMsg(message);
            ASSERT_EQ(answer.returnType, Node::Handled) << message.name << answer.getMsg();
        }
        // The CPU output comes from the Image directly; the GPU node sees only the texture that
        // setInput fills next.
        const Image cpuOut = kestrune_test::runNode(*cpu, in, true).output;
        setInput(in);
        const Image gpuOut = run(*gpu, twin.colors);
        int worst = 0;
        int worstOffRamp = 0;
        for (int32_t c = 0; c < twin.colors; ++c) {
            for (int32_t r = 0; r < 256; ++r) {
                for (int32_t x = 0; x < 256; ++x) {
                    const int d =
                        std::abs(int(gpuOut.color(c).row(r)[x]) - cpuOut.color(c).row(r)[x]);
                    worst = std::max(worst, d);
                    // With fewer than three planes there is no luma, so every pixel counts toward
                    // the tight tolerance; with three, ramp pixels count only toward `worst`.
                    if (twin.colors < 3 || !onDesaturationRamp(in, r, x)) {
                        worstOffRamp = std::max(worstOffRamp, d);
                    }
                }
            }
        }
        EXPECT_LE(worstOffRamp, twin.tolerance);
        EXPECT_LE(worst, twin.rampTolerance);
        // A fresh node must draw exactly once for its single frame.
        EXPECT_EQ(gpu->draws, 1);
    }
}

TEST_F(ColorGpuNodeTest, MatrixStatementKeepsEveryCoefficient) {
    setInput(everyCode(3));
    std::unique_ptr<ColorMatrixGpuNodeFrame> node = make<ColorMatrixGpuNodeFrame>("ColorMatrix");
    ASSERT_NE(node, nullptr);
    // The first frame builds the program from the default identity matrix.
    frame(*node);
    EXPECT_EQ(node->glslMatrix()->toGlsl("vColor"),
              "vColor *= mat3(1.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0);");
    EXPECT_THAT(node->getFragmentShaderSource(),
                HasSubstr("rgb - vec3(u_fImageDataOffset);\n    vColor *= "
                          "mat3(1.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0);\n    gl_FragColor = "));

    for (const NamedValue& message : std::vector<NamedValue>{
             {"set00", -2.0}, {"set01", 1e-7}, {"set02", 1.23456789}, {"set22", 0.5}}) {
        ASSERT_EQ(node->receiveMsg(message).returnType, Node::Handled);
    }
    frame(*node);
    // Six significant digits in the text, every digit of the float after it.
    EXPECT_EQ(matrixText({{{-2.0, 1e-7, 1.23456789}, {0, 1, 0}, {0, 0, 0.5}}}),
              "-2 1e-07 1.23457\n0 1 0\n0 0 0.5");
    // GLSL's mat3 fills columns first, so each stored row lands in one column; with vColor *= M
    // the vector multiplies from the left, and output red is m00 * r + m01 * g + m02 * b.
    EXPECT_EQ(node->glslMatrix()->toGlsl("vColor"),
              "vColor *= mat3(-2.0,1.00000001e-07,1.23457003,0.0,1.0,0.0,0.0,0.0,0.5);");
    // One build for the default matrix and one for the changed matrix in the second frame.
    EXPECT_EQ(node->shaderBuilds, 2);
}

// A program that fails to build while `broken` is set.
class BreakableMatrixNode : public ColorMatrixGpuNode {
public:
    using ColorMatrixGpuNode::ColorMatrixGpuNode;
    std::string getFragmentShaderSource() const override {
        // While broken, the node hands back a source that cannot compile; otherwise it uses the
        // matrix node's own program.
        return broken ? "void main(){ nonsense }" : ColorMatrixGpuNode::getFragmentShaderSource();
    }
    bool broken = true;
};

TEST_F(ColorGpuNodeTest, MatrixNodesRebuildOnlyAfterAChangeAndRetryAFailedBuild) {
    setInput(everyCode(3));
    BreakableMatrixNode node(ElementIdHashedString("ColorMatrix", "m"), &context);
    node.inPort.connect(&source);
    // The first frame tries to build the broken source and throws.
    EXPECT_THAT(failedFrame(node), HasSubstr("Internal shader error."));
    node.broken = false;
    const Image identity = run(node, 3);
    EXPECT_TRUE(kestrune_test::sameSamples(identity, everyCode(3)));
    // The failed attempt counts as a build: one failed plus one that succeeded, so a matrix node
    // tries again on the frame after a failure.
    EXPECT_EQ(node.shaderBuilds, 2);
    for (int i = 0; i < 100; ++i) {
        frame(node);
    }
    // A repeated value changes nothing; a new one rebuilds once.
    EXPECT_FALSE(node.receiveMsg(NamedValue("set11", 1.0)).outputsDirty);
    frame(node);
    EXPECT_EQ(node.shaderBuilds, 2);
    EXPECT_TRUE(node.receiveMsg(NamedValue("set11", 0.5)).outputsDirty);
    frame(node);
    frame(node);
    // Only the first frame after the new value rebuilds; the second reuses the program.
    EXPECT_EQ(node.shaderBuilds, 3);
    // One draw from run, 100 from the loop and three from the frames after the messages: 1 + 100 +
    // 3 = 104.
    EXPECT_EQ(node.draws, 104);

    // Under three planes: refused by every matrix node.
    setInput(everyCode(1));
    for (const char* type : {"ColorMatrix", "SaturationMatrix", "ColorMatrixAdaptive",
                             "ColorMatrixAdaptiveGainOffs"}) {
        std::unique_ptr<ColorGpuNode> matrix = make(type);
        EXPECT_THAT(failedFrame(*matrix),
                    HasSubstr("Minimum 3 color channels required (input image has only 1)"))
            << type;
    }
    // A combined matrix that overflows is refused before any program is built.
    setInput(everyCode(3));
    std::unique_ptr<ColorGpuNode> overflowing = make("SaturationMatrix");
    // Each value alone is finite and accepted as a message; the refusal comes only when a frame
    // combines them.
    ASSERT_EQ(overflowing->receiveMsg(NamedValue("set00", 1e308)).returnType, Node::Handled);
    ASSERT_EQ(overflowing->receiveMsg(NamedValue("setSaturationFactor", 1e308)).returnType,
              Node::Handled);
    // Two frames in a row are refused the same way, and neither builds a program.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THAT(failedFrame(*overflowing), HasSubstr("Failed to set matrix content"));
    }
    EXPECT_EQ(overflowing->shaderBuilds, 0);
    setInput(everyCode(1));
    // The balance node takes any number.
    std::unique_ptr<ColorGpuNode> balance = make("ColorBalance");
    // ColorBalance has no three-plane check, so a one-plane input processes without throwing.
    EXPECT_NO_THROW(frame(*balance));
}

TEST_F(ColorGpuNodeTest, UnchangedFramesReuseProgramAndTexture) {
    setInput(everyCode(3));
    std::unique_ptr<ColorGpuNode> node = make("Gamma");
    // Gamma 1 is set so the drawn output must match the input sample for sample.
    ASSERT_EQ(node->receiveMsg(NamedValue("setGamma", 1.0)).returnType, Node::Handled);
    const Image first = run(*node, 3);
    // Gamma 1 still draws into the node's own texture.
    EXPECT_TRUE(kestrune_test::sameSamples(first, everyCode(3)));
    // A copy of the texture handle, kept to check that later frames leave it alone.
    const vandor::Texture handedOut = node->outPort.texture;
    // Unlike Brightness at 1 in the next test, Gamma at 1 draws into its own texture rather than
    // handing the input on.
    EXPECT_NE(handedOut.getId(), source.texture.getId());
    for (int i = 0; i < 100; ++i) {
        frame(*node);
    }
    // 101 draws against one build: frames with the same size and parameters reuse the program and
    // the output texture.
    EXPECT_EQ(node->shaderBuilds, 1);
    EXPECT_EQ(node->draws, 101);
    EXPECT_EQ(node->outPort.texture.getId(), handedOut.getId());
    // Another size: a new texture, while the one handed out stays whole.
    setInput(kestrune_test::patternImage(3, 8, 16));
    frame(*node);
    EXPECT_NE(node->outPort.texture.getId(), handedOut.getId());
    EXPECT_EQ(node->outPort.texture.getWidth(), 16);
    // The earlier texture stays valid and keeps its width of 256: the node takes a new texture
    // instead of resizing the one it gave out.
    EXPECT_TRUE(handedOut.isValid());
    EXPECT_EQ(handedOut.getWidth(), 256);
}

TEST_F(ColorGpuNodeTest, BrightnessOneHandsTheInputOn) {
    setInput(everyCode(3));
    std::unique_ptr<ColorGpuNode> node = make("Brightness");
    frame(*node);
    // With the default brightness, the output port carries the input texture itself and nothing is
    // drawn.
    EXPECT_EQ(node->outPort.texture.getId(), source.texture.getId());
    EXPECT_EQ(node->draws, 0);
    // Even a change of 1e-7 counts as a real change and switches the node to drawing.
    ASSERT_TRUE(node->receiveMsg(NamedValue("setBrightness", 1.0000001)).outputsDirty);
    frame(*node);
    EXPECT_NE(node->outPort.texture.getId(), source.texture.getId());
    EXPECT_EQ(node->draws, 1);
}

TEST_F(ColorGpuNodeTest, BayerFactorsFollowThePattern) {
    // A flat mosaic: each site shows its own gain.
    Image flat = kestrune_test::flatImage(4, 6, {8192});
    setInput(flat);
    struct Site {
        const char* pattern;
        double evenRowEvenCol, evenRowOddCol, oddRowEvenCol, oddRowOddCol;
    };
    for (const Site& site : {Site{"rggb", 2.0, 1.0, 1.0, 4.0}, Site{"GRBG", 1.0, 2.0, 4.0, 1.0},
                             Site{"RGGBXX", 2.0, 1.0, 1.0, 4.0}}) {
        std::unique_ptr<BayerColorBalanceGpuNode> node =
            make<BayerColorBalanceGpuNode>("BayerColorBalance");
        ASSERT_EQ(
            node->receiveMsg(NamedValue("bayerPattern", std::string(site.pattern))).returnType,
            Node::Handled);
        ASSERT_EQ(node->receiveMsg(NamedValue("setColorBalanceRed", 2.0)).returnType,
                  Node::Handled);
        ASSERT_EQ(node->receiveMsg(NamedValue("setColorBalanceBlue", 4.0)).returnType,
                  Node::Handled);
        const Image out = run(*node, 1);
        for (int32_t r = 0; r < 4; ++r) {
            for (int32_t x = 0; x < 6; ++x) {
                const double gain = r % 2 == 0
                                        ? (x % 2 == 0 ? site.evenRowEvenCol : site.evenRowOddCol)
                                        : (x % 2 == 0 ? site.oddRowEvenCol : site.oddRowOddCol);
                EXPECT_EQ(out.color(0).row(r)[x], 8192 * gain) << site.pattern << r << x;
            }
        }
        // One upload for the factors of the first frame.
        EXPECT_EQ(node->factorUploads, 1);
        // The same pattern again changes nothing; a new red gain uploads once more.
        EXPECT_FALSE(
            node->receiveMsg(NamedValue("bayerPattern", std::string(site.pattern))).outputsDirty);
        // The repeated pattern left the factors unchanged, so this frame uploads nothing.
        frame(*node);
        EXPECT_EQ(node->factorUploads, 1);
        ASSERT_TRUE(node->receiveMsg(NamedValue("setColorBalanceRed", 3.0)).outputsDirty);
        frame(*node);
        EXPECT_EQ(node->factorUploads, 2);
    }

    std::unique_ptr<BayerColorBalanceGpuNode> node =
        make<BayerColorBalanceGpuNode>("BayerColorBalance");
    // The pattern starts empty: frames fail until one arrives.
    EXPECT_THAT(failedFrame(*node), HasSubstr("invalid bayer pattern ''"));
    const struct {
        const char* pattern;
        const char* failure;
    } refused[] = {
        {"RGGX", "(color specifier 'X' is not allowed, must bei R,G or B"},
        {"RG", "(color specifier 3 is missing, must bei R,G or B"},
        {"RRGB", "invalid bayer pattern 'RRGB' (incorrect color counts)"},
    };
    for (const auto& bad : refused) {
        ASSERT_EQ(node->receiveMsg(NamedValue("bayerPattern", std::string(bad.pattern))).returnType,
                  Node::Handled);
        EXPECT_THAT(failedFrame(*node), HasSubstr(bad.failure)) << bad.pattern;
        // After a refused pattern the factors stay marked as changed, so every later frame checks
        // the pattern again.
        EXPECT_TRUE(node->factorsChanged);
    }
    // Not a text: refused, the pattern kept; "bitDepth" is the CPU twin's alone.
    EXPECT_EQ(node->receiveMsg(NamedValue("bayerPattern", 5)).returnType, Node::Failed);
    EXPECT_EQ(node->pattern(), "RRGB");
    EXPECT_EQ(node->receiveMsg(NamedValue("bitDepth", 12)).returnType, Node::UnknownMessage);
}

// A program that does not compile.
class BrokenGainNode : public GainGpuNode {
public:
    using GainGpuNode::GainGpuNode;
    // Always returns a source that cannot compile, so every attempt to build fails.
    std::string getFragmentShaderSource() const override { return "void main(){ nonsense }"; }
};

TEST_F(ColorGpuNodeTest, AFailedInitFailsEveryLaterFrameAndDisabledNodesSkipIt) {
    setInput(everyCode(3));
    BrokenGainNode broken(ElementIdHashedString("Gain", "broken"), &context);
    broken.inPort.connect(&source);
    for (int i = 0; i < 2; ++i) {
        // Each failed frame throws with the node's id in front of the shader error.
        const std::string failure = failedFrame(broken);
        EXPECT_THAT(failure, StartsWith("Processing failed in node ElementID(Gain:broken)."));
        EXPECT_THAT(failure, HasSubstr("Internal shader error."));
        // The output port stays dirty after each failure.
        EXPECT_TRUE(broken.outPort.dirty);
    }
    // Only the first frame tries to build; the second fails without building again, and nothing is
    // ever drawn.
    EXPECT_EQ(broken.shaderBuilds, 1);
    EXPECT_EQ(broken.draws, 0);

    std::unique_ptr<ColorGpuNode> disabled = make("Saturation");
    ASSERT_EQ(disabled->receiveMsg(NamedValue("disable", true)).returnType, Node::Handled);
    frame(*disabled);
    // A disabled node hands its input texture on, builds no program and holds no output texture of
    // its own.
    EXPECT_EQ(disabled->outPort.texture.getId(), source.texture.getId());
    EXPECT_EQ(disabled->shaderBuilds, 0);
    EXPECT_FALSE(disabled->outputTexture.isValid());
}

TEST_F(ColorGpuNodeTest, ParametersAndChecksOfTheFrame) {
    setInput(everyCode(3));
    std::unique_ptr<ColorGpuNode> desaturation = make("HighlightDesaturation");
    EXPECT_THAT(desaturation->getFragmentShaderSource(),
                HasSubstr("vec4 result = mix(input1,mono,a);\n    gl_FragColor = clamp(result, "));
    ASSERT_EQ(desaturation->receiveMsg(NamedValue("setDarkThreshold", 0.1)).returnType,
              Node::Handled);
    // The message accepted 0.1, but placed first it exceeds the next threshold 0.05, so the frame
    // is refused with all four values in the text.
    EXPECT_THAT(failedFrame(*desaturation),
                HasSubstr("thresholds (0.100000, 0.050000,0.850000,0.950000) are not monotone"));
    // Restoring 0.05 puts the thresholds back in order, and the next frame runs.
    ASSERT_EQ(desaturation->receiveMsg(NamedValue("setDarkThreshold", 0.05)).returnType,
              Node::Handled);
    EXPECT_NO_THROW(frame(*desaturation));

    std::unique_ptr<ColorGpuNode> saturation = make("Saturation");
    // The value is an int, not a double, so the message fails on its type alone.
    const Node::MsgResult wrongType = saturation->receiveMsg(NamedValue("setSaturation", 2));
    EXPECT_EQ(wrongType.returnType, Node::Failed);
    EXPECT_THAT(wrongType.getMsg(), HasSubstr("invalid data type"));
    // Threading settings belong to the CPU twin; the GPU node reports the name as unknown.
    EXPECT_EQ(
        saturation->receiveMsg(NamedValue("setThreadingModel", std::string("None"))).returnType,
        Node::UnknownMessage);

    // Monochrome weights are normalised per frame; the stored ones stay as sent.
    std::unique_ptr<MonochromeGpuNode> mono = make<MonochromeGpuNode>("Monochrome");
    for (const char* name :
         {"setMonochromeWeightRed", "setMonochromeWeightGreen", "setMonochromeWeightBlue"}) {
        ASSERT_EQ(mono->receiveMsg(NamedValue(name, 2.0)).returnType, Node::Handled);
    }
    setInput(kestrune_test::flatImage(2, 2, {6553, 13107, 3277}));
    // Weights of 2, 2 and 2 are scaled to 1/3 each for the frame: (6553 + 13107 + 3277) / 3 =
    // 7645.67, read back as 7646.
    EXPECT_EQ(run(*mono, 3).color(0).row(0)[0], 7646);
    EXPECT_EQ(mono->weightRed.get(), 2.0);
}

// A texture-coordinate program feeding a window-coordinate one: both must
// see texel (x, y) at fragment (x, y), or the chain would come out mirrored.
TEST_F(ColorGpuNodeTest, CurveThenMatrixGivesTheCpuChainsResult) {
    Image in(3, 5, 7, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                // Values 1500 y + 211 x + 97 c * c differ along both axes and between planes, so a
                // flipped row or column order changes the result; the largest is 7654.
                in.color(c).row(y)[x] =
                    static_cast<unsigned short>(1500 * y + 211 * x + 97 * c * c);
            }
        }
    }
    // Unset elements keep the identity, so set02 and set21 stay 0: red becomes green, green
    // becomes blue, and blue becomes 0.75 red + 0.25 blue.
    const std::vector<NamedValue> matrix{{"set00", 0.0}, {"set01", 1.0}, {"set10", 0.0},
                                         {"set12", 1.0}, {"set11", 0.0}, {"set20", 0.75},
                                         {"set22", 0.25}};
    const CameraLutsPlugin curves;
    std::unique_ptr<Node> curveCpuNode(curves.createCpuNode(
        "LogKv3", ElementIdHashedString("LogKv3", "c"), Brovik::ImgAlignment(), nullptr));
    auto& curveCpu = dynamic_cast<NodeImgProcMonadic&>(*curveCpuNode);
    std::unique_ptr<NodeImgProcMonadic> matrixCpu = kestrune_test::makeColorNode("ColorMatrix");
    kestrune_test::useThreads(*matrixCpu, "None", 1);
    std::unique_ptr<Node> curveGpuNode(
        curves.createGpuNode("LogKv3", ElementIdHashedString("LogKv3", "g"), &context));
    auto& curveGpu = dynamic_cast<NodeGpuProcMonadic&>(*curveGpuNode);
    curveGpu.inPort.connect(&source);
    std::unique_ptr<ColorGpuNode> matrixGpu = make("ColorMatrix");
    // The matrix node reads the curve node's output port instead of the fixture's source.
    matrixGpu->inPort.connect(&curveGpu.outPort);
    for (const NamedValue& message : matrix) {
        ASSERT_EQ(matrixCpu->receiveMsg(message).returnType, Node::Handled);
        ASSERT_EQ(matrixGpu->receiveMsg(message).returnType, Node::Handled);
    }

    const Image curved = kestrune_test::runNode(curveCpu, in, true).output;
    // The CPU chain runs the same two steps one after the other to give the expected image.
    const Image expected = kestrune_test::runNode(*matrixCpu, curved, true).output;
    setInput(in);
    curveGpu.inPort.newData = true;
    // The curve node is processed by hand; run then processes only the matrix node, which reads
    // the curve's drawn output.
    curveGpu.process(&curveGpu.outPort, nullptr);
    const Image chained = run(*matrixGpu, 3);
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                // A tolerance of 1 code, as for the single nodes.
                EXPECT_NEAR(chained.color(c).row(y)[x], expected.color(c).row(y)[x], 1)
                    << c << " " << y << " " << x;
            }
        }
    }
}

}  // namespace
