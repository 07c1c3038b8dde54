/*
 * Runs the GPU curve nodes against their CPU twins and checks their caching and failure handling.
 * The fixture uploads an image into a host's output texture, creates each node from the plugin by
 * type name and connects it to that texture. run() marks the input new, processes once and
 * downloads the result. The tests require exact agreement with CPU codes, fixed lookup text in the
 * fragment program, one build and one table upload across unchanged frames, pass-through when
 * disabled, a lasting failure after a bad compile, and a published display table.
 */
#include "nodes/curves/CurveGpuNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/GpuImageTransfer.h"
#include "framework/NodeChannel.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/GpuTest.h"
#include "nodes/curves/tests/CurveNodeHarness.h"

namespace {

using curves_test::CurveNodeHarness;
using curves_test::Image;
using curves_test::RecordingStorage;
using curves_test::samples;
using curves_test::Table;
using kestrune_test::GpuTest;
using kestrune_test::thrownMessage;
using ::testing::HasSubstr;

// 256 x 256 pixels: red runs through every 16-bit code, green backwards and
// blue in a scattered order, so each plane reads every table entry.
Image everyCode() {
    // Three planes of 256 x 256 give 65536 pixels per plane, one for each code.
    Image image(3, 256, 256, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (int32_t r = 0; r < 256; ++r) {
        for (int32_t x = 0; x < 256; ++x) {
            const uint32_t code = static_cast<uint32_t>(r * 256 + x);
            image.planes()[0].row(r)[x] = static_cast<unsigned short>(code);
            image.planes()[1].row(r)[x] = static_cast<unsigned short>(65535 - code);
            image.planes()[2].row(r)[x] = static_cast<unsigned short>((code * 40503u) & 0xFFFFu);
        }
    }
    return image;
}

// Owns a host node whose "out" answer is the source texture that every created node reads. Log
// capture runs for each test, and TearDown drains it.
class CurveGpuNodeTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        kestrune_test::startLogCapture();
        host.answer("out", &source);
    }
    void TearDown() override { kestrune_test::takeLoggedTexts(); }

    // Returns null when the plugin's node is not a CurveLutGpuNode; made then still owns that node
    // and deletes it. Otherwise release() moves ownership to node, and its input is connected to
    // the shared source.
    std::unique_ptr<CurveLutGpuNode> make(const char* type) {
        std::unique_ptr<Node> made(CurveNodeHarness::plugin().createGpuNode(
            type, ElementIdHashedString(type, "g"), &context));
        std::unique_ptr<CurveLutGpuNode> node(dynamic_cast<CurveLutGpuNode*>(made.get()));
        if (node) {
            made.release();
            node->inPort.connect(&source);
        }
        return node;
    }
    // The texture is sized for the image before the upload, and both steps must succeed.
    void setInput(const Image& image) {
        ASSERT_FALSE(vandor::prepareTextureFor(source.texture, &context, image).isError());
        ASSERT_FALSE(vandor::uploadImage(image, source.texture).isError());
    }
    // Setting newData makes process() take the input as new. The output texture is then read back
    // into a three-plane image of its own size.
    std::vector<unsigned short> run(CurveLutGpuNode& node) {
        node.inPort.newData = true;
        node.process(&node.outPort, nullptr);
        vandor::Texture& out = node.outPort.texture;
        Image read(3, out.getHeight(), out.getWidth(), Brovik::ImgAlignment(),
                   Oxel::Memory::StandardMemAllocator());
        const ErrorValue downloaded = vandor::downloadImage(out, read);
        EXPECT_FALSE(downloaded.isError()) << downloaded.getMsg();
        return samples(read);
    }

    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutTexture source{&host, &context, "out"};
};

// everyCode() gives each plane every 16-bit code, so any mismatch with the CPU table appears in
// the count of differing samples, which must be zero.
TEST_F(CurveGpuNodeTest, EveryTypeGivesItsCpuTwinsCodesExactly) {
    const Image in = everyCode();
    setInput(in);
    for (const char* type : curves_test::kTypes) {
        CurveNodeHarness cpu(type);
        cpu.setInput(in, true);
        const std::vector<unsigned short> cpuOut = samples(cpu.run());
        std::unique_ptr<CurveLutGpuNode> gpu = make(type);
        ASSERT_NE(gpu, nullptr) << type;
        const std::vector<unsigned short> gpuOut = run(*gpu);
        ASSERT_EQ(gpuOut.size(), cpuOut.size()) << type;
        size_t differing = 0;
        for (size_t i = 0; i < cpuOut.size(); ++i) {
            differing += gpuOut[i] != cpuOut[i];
        }
        EXPECT_EQ(differing, 0u) << type;
        // The top codes read their own entries, in quantisation too.
        EXPECT_EQ(gpuOut[65535], gpu->appliedTable()[65535]) << type;
        // Plane 0 holds code i at index i, so indices 65535 and 65297 test the last entry and an
        // entry in the last row of 256.
        EXPECT_EQ(gpuOut[65280 + 17], gpu->appliedTable()[65280 + 17]) << type;
    }
}

// A 14-bit table has 16384 entries: the GPU reads them as the CPU does,
// never past the table's end.
TEST_F(CurveGpuNodeTest, CameraToVideoReadsShortTablesLikeTheCpu) {
    // For 14- and 12-bit Camera2VideoCurve tables the GPU must match the CPU sample for sample.
    // The depth reaches the GPU node directly through receiveMsg.
    const Image in = everyCode();
    setInput(in);
    for (const int depth : {14, 12}) {
        CurveNodeHarness cpu("Camera2VideoCurve");
        ASSERT_EQ(cpu.send("lutBitDepth", depth).returnType, Node::Handled);
        cpu.setInput(in, true);
        const std::vector<unsigned short> cpuOut = samples(cpu.run());
        std::unique_ptr<CurveLutGpuNode> gpu = make("Camera2VideoCurve");
        ASSERT_EQ(gpu->receiveMsg(NamedValue("lutBitDepth", depth)).returnType, Node::Handled);
        EXPECT_EQ(run(*gpu), cpuOut) << depth;
    }
}

// Checks the generated fragment program text. A colour is scaled by 65535/256, so code c becomes
// c/256, and floor(c/256 x 256 + 0.5) gives back c. The table is then read at column c mod 256 +
// 0.5 and row floor(c / 256) + 0.5, a texel centre: for c = 65297, column 17.5 and row 255.5.
TEST_F(CurveGpuNodeTest, ProgramTextSamplesTexelCentres) {
    std::unique_ptr<CurveLutGpuNode> logK = make("LogK");
    const std::string lookup =
        "vColor.r = texture2DRect(uTex0, vec2(mod(floor(v1DLookup.r * 256.0 + 0.5), 256.0) + 0.5, "
        "floor(floor(v1DLookup.r * 256.0 + 0.5) / 256.0) + 0.5)).r;";
    const std::string text = logK->getFragmentShaderSource();
    EXPECT_EQ(
        text.find("uniform sampler2DRect u_sImage;\nuniform sampler2DRect uTex0;\nvoid main()\n{\n"
                  "    vec3 vColor = texture2DRect(u_sImage, gl_TexCoord[0].st).rgb;\n"
                  "    vec3 v1DLookup = vColor * (65535.0 / 256.0);\n    vColor.r ="),
        0u);
    EXPECT_THAT(text, HasSubstr(lookup));
    EXPECT_THAT(text,
                HasSubstr("gl_FragColor = vec4(clamp(vColor, vec3(0.0), vec3(1.0)), 1.0);\n}\n"));
    // LogK's program must not clamp the lookup coordinate.
    EXPECT_THAT(text, ::testing::Not(HasSubstr("clamp(v1DLookup")));
    EXPECT_EQ(CurveLutGpuNode::getVertexShaderSource(), "");
    std::unique_ptr<CurveLutGpuNode> qLut = make("QLut16to12");
    // QLut16to12 clamps v1DLookup to the range 0 to 65535/256 before the lookup.
    EXPECT_THAT(qLut->getFragmentShaderSource(),
                HasSubstr("vec3 v1DLookup = vColor * (65535.0 / 256.0);\n    v1DLookup = "
                          "clamp(v1DLookup ,vec3(0.0), vec3(65535.0 / 256.0));\n    vColor.r ="));
}

// Extra process() calls without newData must not rebuild the program, reupload the table or
// replace the output texture, and a later run must give the same samples.
TEST_F(CurveGpuNodeTest, UnchangedFramesRebuildNothingAndReuseTheOutput) {
    setInput(curves_test::pattern(3, 8, 16));
    for (const char* type : {"LogKv3", "QLut12to16", "ToneMapCurveV3"}) {
        std::unique_ptr<CurveLutGpuNode> gpu = make(type);
        const std::vector<unsigned short> first = run(*gpu);
        const uint32_t outId = gpu->outPort.texture.getId();
        for (int frame = 0; frame < 100; ++frame) {
            gpu->process(&gpu->outPort, nullptr);
        }
        EXPECT_EQ(gpu->shaderBuilds, 1) << type;
        EXPECT_EQ(gpu->tableUploads, 1) << type;
        EXPECT_EQ(gpu->outPort.texture.getId(), outId) << type;
        EXPECT_EQ(run(*gpu), first) << type;
    }
    // A parameter change uploads one new table, and the output follows it.
    std::unique_ptr<CurveLutGpuNode> qLut = make("QLut16to12");
    run(*qLut);
    // A changed quantisation message only sets lutUploadPending. The upload happens on the next
    // run, which brings tableUploads to 2 and clears the flag.
    auto& q = dynamic_cast<QLutGpuNode&>(*qLut);
    EXPECT_FALSE(q.lutUploadPending);
    const Node::MsgResult changed =
        q.receiveMsg(NamedValue("setQuantizationPoints", std::string("0,30000,65535")));
    ASSERT_EQ(changed.returnType, Node::Handled) << changed.getMsg();
    EXPECT_TRUE(changed.outputsDirty);
    EXPECT_TRUE(q.lutUploadPending);
    run(q);
    EXPECT_EQ(q.tableUploads, 2);
    EXPECT_FALSE(q.lutUploadPending);
}

// Disabled before any frame, the node hands on the source texture itself and never builds a
// program or creates its table texture.
TEST_F(CurveGpuNodeTest, DisabledFromTheStartPassesTheInputOnWithoutInit) {
    setInput(curves_test::pattern(3, 4, 4));
    std::unique_ptr<CurveLutGpuNode> gpu = make("GammaCurveV3");
    ASSERT_EQ(gpu->receiveMsg(NamedValue("disable", true)).returnType, Node::Handled);
    gpu->inPort.newData = true;
    gpu->process(&gpu->outPort, nullptr);
    EXPECT_EQ(gpu->outPort.texture.getId(), source.texture.getId());
    EXPECT_EQ(gpu->shaderBuilds, 0);
    EXPECT_FALSE(gpu->lutTexture.isValid());
    // The threading messages of the CPU twin are not the GPU node's.
    EXPECT_EQ(gpu->receiveMsg(NamedValue("setNumCpuThreads", 2)).returnType, Node::UnknownMessage);
}

// A program that does not compile.
class BrokenProgramNode : public LogKGpuNode {
public:
    using LogKGpuNode::LogKGpuNode;
    // Overrides only the program text, so that the build step fails.
    std::string getFragmentShaderSource() const override { return "void main(){ nonsense }"; }
};

// Both frames throw the shader error and leave the out port dirty, yet the build is tried only
// once and no table is uploaded.
TEST_F(CurveGpuNodeTest, AFailedInitFailsEveryLaterFrame) {
    setInput(curves_test::pattern(3, 4, 4));
    BrokenProgramNode node(ElementIdHashedString("LogK", "broken"), &context);
    node.inPort.connect(&source);
    for (int frame = 0; frame < 2; ++frame) {
        node.inPort.newData = true;
        const std::string failure = thrownMessage([&] { node.process(&node.outPort, nullptr); });
        EXPECT_THAT(failure, HasSubstr("Processing failed in node ElementID(LogK:broken)."));
        EXPECT_THAT(failure, HasSubstr("Internal shader error.")) << frame;
        EXPECT_TRUE(node.outPort.dirty);
    }
    EXPECT_EQ(node.shaderBuilds, 1);
    EXPECT_EQ(node.tableUploads, 0);
}

// The GPU node publishes a 4096-entry "lutForDisplay" on its first frame. With Look and no table,
// the frame throws and an empty display table is published as the second value.
TEST_F(CurveGpuNodeTest, ToneMapV3PublishesItsDisplayTable) {
    RecordingStorage storage;
    NodeComHub hub(&storage);
    NodeChannel channel(&hub);
    setInput(curves_test::pattern(3, 4, 4));
    std::unique_ptr<CurveLutGpuNode> gpu = make("ToneMapCurveV3");
    hub.addRoute(gpu->getId(), "*", 1);
    gpu->channel = &channel;
    run(*gpu);
    ASSERT_EQ(storage.values.size(), 1u);
    EXPECT_EQ(storage.values[0].name, "lutForDisplay");
    EXPECT_EQ(boost::any_cast<const Table&>(storage.values[0].value).depth(), 4096u);

    // "Look" without any table: an empty display table and a failed frame.
    EXPECT_EQ(gpu->receiveMsg(NamedValue("toneMapping", std::string("Look"))).returnType,
              Node::Handled);
    gpu->inPort.newData = true;
    EXPECT_THAT(thrownMessage([&] { gpu->process(&gpu->outPort, nullptr); }),
                HasSubstr("insufficient data to generate lut"));
    ASSERT_EQ(storage.values.size(), 2u);
    EXPECT_TRUE(boost::any_cast<const Table&>(storage.values[1].value).isEmpty());
}

}  // namespace
