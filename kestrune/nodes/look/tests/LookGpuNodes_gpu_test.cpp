/*
 * Runs the GPU look nodes against their CPU twins on an image that holds every 16-bit code. A
 * fixture owns a host node whose output texture feeds each node, and a hub and channel that record
 * what the nodes publish. `make` builds a node through the plugin and wires it to that input and
 * channel. `setInput` uploads the image. `frame` marks the input as new and processes once, and
 * `run` also downloads the result. Further cases check when tables and shaders are rebuilt, how
 * grades from the header are taken, and that failures repeat until the parameters are mended.
 */
#include "nodes/look/LookGpuNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Shaders/ChannelOffsetFrag.h"
#include "core/tests/ThrownMessage.h"
#include "framework/GpuImageTransfer.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/GpuTest.h"
#include "framework/tests/support/PortHostNode.h"
#include "nodes/look/LookPlugin.h"
#include "nodes/look/tests/support/LookTestSupport.h"

namespace {

using kestrune_test::GpuTest;
using look_test::Image;
using ::testing::HasSubstr;

// 256 x 256 pixels: red runs through every 16-bit code, green backwards and
// blue in a scattered order, so each table is read at every entry.
Image everyCode() {
    Image image(3, 256, 256, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (int32_t r = 0; r < 256; ++r) {
        for (int32_t x = 0; x < 256; ++x) {
            const uint32_t code = static_cast<uint32_t>(r * 256 + x);
            image.color(0).row(r)[x] = static_cast<unsigned short>(code);
            image.color(1).row(r)[x] = static_cast<unsigned short>(65535 - code);
            // 40503 is odd, and multiplying by an odd number modulo 65536 only reorders the codes,
            // so every code still appears once in blue.
            image.color(2).row(r)[x] = static_cast<unsigned short>((code * 40503u) & 0xFFFFu);
        }
    }
    return image;
}

// Both images must have at least three planes and the size of `a`. Casting to int before
// subtracting keeps the unsigned samples from wrapping, so the result is the true largest absolute
// gap.
int largestDifference(const Image& a, const Image& b) {
    int worst = 0;
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t r = 0; r < a.rows(); ++r) {
            for (int32_t x = 0; x < a.cols(); ++x) {
                worst = std::max(worst, std::abs(int(a.color(c).row(r)[x]) - b.color(c).row(r)[x]));
            }
        }
    }
    return worst;
}

class LookGpuNodeTest : public GpuTest {
protected:
    // Log capture starts before any node is made, and the host hands out `source` whenever its
    // "out" port is asked for.
    void SetUp() override {
        GpuTest::SetUp();
        kestrune_test::startLogCapture();
        host.answer("out", &source);
    }
    // Draining the captured log ends the capture started in SetUp.
    void TearDown() override { kestrune_test::takeLoggedTexts(); }

    // If the created node is not of type `Wanted`, `node` stays null and `made` deletes it, so the
    // caller gets null. A match is connected to the shared input, routed on the hub for every
    // message name ("*"), and given the channel it publishes through.
    template <class Wanted = ColorGpuNode>
    std::unique_ptr<Wanted> make(const std::string& type) {
        std::unique_ptr<Node> made(
            LookPlugin().createGpuNode(type, ElementIdHashedString(type, "g"), &context));
        std::unique_ptr<Wanted> node(dynamic_cast<Wanted*>(made.get()));
        if (node) {
            made.release();
            node->inPort.connect(&source);
            hub.addRoute(node->getId(), "*", 1);
            node->channel = &channel;
        }
        return node;
    }
    void setInput(const Image& image) {
        ASSERT_FALSE(vandor::prepareTextureFor(source.texture, &context, image).isError());
        ASSERT_FALSE(vandor::uploadImage(image, source.texture).isError());
    }
    // Without `newData` set, `process` is not expected to draw, so each call here counts as one
    // new frame.
    void frame(ColorGpuNode& node) {
        node.inPort.newData = true;
        node.process(&node.outPort, nullptr);
    }
    // The readback buffer takes its size from the output texture, not the input, and always has
    // three planes.
    Image run(ColorGpuNode& node) {
        frame(node);
        vandor::Texture& out = node.outPort.texture;
        Image read(3, out.getHeight(), out.getWidth(), Brovik::ImgAlignment(),
                   Oxel::Memory::StandardMemAllocator());
        const ErrorValue downloaded = vandor::downloadImage(out, read);
        EXPECT_FALSE(downloaded.isError()) << downloaded.getMsg();
        return read;
    }

    // Declaration order is construction order: `source` needs `host`, `hub` needs `storage`, and
    // `channel` needs `hub`.
    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutTexture source{&host, &context, "out"};
    look_test::RecordingStorage storage;
    NodeComHub hub{&storage};
    NodeChannel channel{&hub};
};

// Each GPU node must give its CPU twin's codes within the tolerance: exactly for the decision
// lists and the tone map, and within one code for the printer lights.
TEST_F(LookGpuNodeTest, EveryTypeGivesItsCpuTwinsCodes) {
    struct Case {
        const char* type;
        std::vector<NamedValue> messages;
        int tolerance;
    };
    const std::vector<Case> cases{
        {"ColorDecisionList", {}, 0},
        {"ColorDecisionList",
         {{"redSlope", 1.2},
          {"greenOffset", -0.05},
          {"bluePower", 0.45},
          {"redPower", 2.2},
          {"blueOffset", 0.1}},
         0},
        {"ColorDecisionListVyd",
         {{"setRgbSlope", std::string("1.1 0.9 1.3")},
          {"setRgbOffset", std::string("0.01 -0.02 0")},
          {"setRgbPower", std::string("1.2 0.8 1")}},
         0},
        {"TorvaLookToneMapLut", {}, 0},
        {"TorvaLookToneMapLut", {{"Asa", 1600}}, 0},
        {"PrinterLights",
         {{"scaling", std::string("PrinterPoints")},
          {"setPrinterPointsRed", 0.5},
          {"setPrinterPointsBlue", -1.25}},
         1},
        {"PrinterLights",
         {{"scaling", std::string("PrinterLights")}, {"setPrinterPointsGreen", 0.125}},
         1},
    };
    const Image in = everyCode();
    setInput(in);
    // The input is uploaded once, and each case gets a fresh CPU and GPU node, so no state carries
    // over between cases.
    for (const Case& twin : cases) {
        SCOPED_TRACE(twin.type);
        look_test::LookHarness cpu(twin.type);
        kestrune_test::useThreads(*cpu.node, "None", 1);
        std::unique_ptr<ColorGpuNode> gpu = make(twin.type);
        ASSERT_NE(gpu, nullptr);
        for (const NamedValue& message : twin.messages) {
            ASSERT_EQ(cpu.send(message.name, message.value).returnType, Node::Handled)
                << message.name;
            const Node::MsgResult answer = gpu->receiveMsg(message);
            ASSERT_EQ(answer.returnType, Node::Handled) << message.name << answer.getMsg();
        }
        // The CPU twin runs single-threaded and in copy mode. Each GPU node must have drawn
        // exactly once for its one frame.
        const Image cpuOut = cpu.run(in, true);
        EXPECT_LE(largestDifference(run(*gpu), cpuOut), twin.tolerance);
        EXPECT_EQ(gpu->draws, 1);
    }
}

TEST_F(LookGpuNodeTest, DecisionListRebuildsTablesAndProgramOnlyAfterAChange) {
    setInput(everyCode());
    std::unique_ptr<ColorDecisionListGpuFrame> node =
        make<ColorDecisionListGpuFrame>("ColorDecisionList");
    const Image first = run(*node);
    // Each colour table has its own sampler name, which the program declares.
    const std::string firstSampler = node->table(0)->getUniformName();
    EXPECT_NE(node->table(1)->getUniformName(), firstSampler);
    // A hundred more frames with no new message must reuse the first tables and program.
    for (int i = 0; i < 100; ++i) {
        frame(*node);
    }
    EXPECT_EQ(node->tableBuilds, 1);
    EXPECT_EQ(node->shaderBuilds, 1);
    // The global offset and the saturation step are the CPU's alone.
    ASSERT_EQ(node->receiveMsg(NamedValue("globalOffset", 100)).returnType, Node::Handled);
    ASSERT_EQ(node->receiveMsg(NamedValue("applySaturation", true)).returnType, Node::Handled);
    ASSERT_EQ(node->receiveMsg(NamedValue("saturationParameter", 0.0)).returnType, Node::Handled);
    EXPECT_EQ(largestDifference(run(*node), first), 0);
    // A new grade: new tables in a new program that names their samplers.
    // OpenGL may hand a deleted texture's name out again, so the names may
    // repeat; the counts and the picture tell.
    const int builds = node->tableBuilds;
    ASSERT_EQ(node->receiveMsg(NamedValue("redSlope", 0.5)).returnType, Node::Handled);
    const Image graded = run(*node);
    EXPECT_EQ(node->tableBuilds, builds + 1);
    // Every table rebuild also builds a program, so the two counts move together.
    EXPECT_EQ(node->shaderBuilds, node->tableBuilds);
    EXPECT_THAT(node->getFragmentShaderSource(),
                HasSubstr("uniform sampler2DRect " + node->table(2)->getUniformName() + ";"));
    EXPECT_GT(largestDifference(graded, first), 1000);
    look_test::LookHarness cpu("ColorDecisionList");
    kestrune_test::useThreads(*cpu.node, "None", 1);
    ASSERT_EQ(cpu.send("redSlope", 0.5).returnType, Node::Handled);
    EXPECT_EQ(largestDifference(graded, cpu.run(everyCode(), true)), 0);
    // GPU nodes do not take the CPU threading messages.
    EXPECT_EQ(node->receiveMsg(NamedValue("setNumCpuThreads", 2)).returnType, Node::UnknownMessage);
}

TEST_F(LookGpuNodeTest, DecisionListTakesTheHeaderGradeAndAnnouncesIt) {
    setInput(everyCode());
    std::unique_ptr<ColorDecisionListGpuFrame> node =
        make<ColorDecisionListGpuFrame>("ColorDecisionListVyd");
    // A single frame of the Vyd type publishes three values to the storage, the slope first.
    frame(*node);
    // The Vyd type announces its grade at its first frame.
    ASSERT_EQ(storage.values.size(), 3u);
    EXPECT_EQ(storage.values[0].name, "setRgbSlope");
    // Element 0 of this array shows up as the node's red slope once the header is the source.
    const float grade[9] = {2.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    look_test::addHeader(source.metaData, grade);
    ASSERT_EQ(node->receiveMsg(NamedValue("sourceMode", std::string("Header"))).returnType,
              Node::Handled);
    frame(*node);
    EXPECT_EQ(node->grade().slope[0], 2.0);
    // The header grade differs from the default, so the tables are built a second time and the
    // three values are published again.
    EXPECT_EQ(node->tableBuilds, 2);
    EXPECT_EQ(storage.values.size(), 6u);
}

TEST_F(LookGpuNodeTest, PrinterLightsAndToneMapPublishOnceAndFailSoundly) {
    setInput(everyCode());
    std::unique_ptr<PrinterLightsGpuNode> lights = make<PrinterLightsGpuNode>("PrinterLights");
    ASSERT_EQ(lights->receiveMsg(NamedValue("setPrinterPointsTriplet", std::string("0.5 0 -0.25")))
                  .returnType,
              Node::Handled);
    // Two frames but a single publication: the points go out once, not on every frame.
    frame(*lights);
    frame(*lights);
    ASSERT_EQ(storage.values.size(), 1u);
    EXPECT_EQ(storage.values[0].name, "setPrinterPointsTriplet");
    EXPECT_EQ(boost::any_cast<std::string>(storage.values[0].value), "0.5 0 -0.25");
    // Printer lights use the fixed channel-offset shader instead of building tables.
    EXPECT_EQ(lights->getFragmentShaderSource(), Shaders::ChannelOffsetFrag);

    std::unique_ptr<TorvaLookToneMapLutGpuNode> toneMap =
        make<TorvaLookToneMapLutGpuNode>("TorvaLookToneMapLut");
    // Ten frames upload the tone-map table only once and publish the display LUT once.
    for (int i = 0; i < 10; ++i) {
        frame(*toneMap);
    }
    EXPECT_EQ(toneMap->tableUploads, 1);
    ASSERT_EQ(storage.values.size(), 2u);
    EXPECT_EQ(storage.values[1].name, "lutForDisplay");
    // A missing file fails every frame until the parameters are mended.
    ASSERT_EQ(toneMap->receiveMsg(NamedValue("mode", std::string("File"))).returnType,
              Node::Handled);
    ASSERT_EQ(
        toneMap->receiveMsg(NamedValue("LutFile", std::string("no/such/file.lut"))).returnType,
        Node::Handled);
    // The failure is raised on every frame, not only the first, until the mode is changed back.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THAT(kestrune_test::thrownMessage([&] { frame(*toneMap); }),
                    HasSubstr("Processing failed in node ElementID(TorvaLookToneMapLut:g)."));
    }
    ASSERT_EQ(toneMap->receiveMsg(NamedValue("mode", std::string("CameraDefault"))).returnType,
              Node::Handled);
    EXPECT_NO_THROW(frame(*toneMap));
    // Going back to the camera default uploads the table again.
    EXPECT_EQ(toneMap->tableUploads, 2);
}

}  // namespace
