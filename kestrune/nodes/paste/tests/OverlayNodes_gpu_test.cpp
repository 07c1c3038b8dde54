/*
 * Tests the GPU overlay node against its CPU twin and checks its single-input hand-on. Also tests
 * that a failing shader build fails the frame and is retried. Both sources get uploaded noise
 * images, and the CPU result comes from a harness run with the same messages. FlakyOverlayGpuNode
 * uses the fragment-source hook to feed the build invalid text for its first builds.
 */
#include "nodes/paste/OverlayNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "nodes/paste/PastePlugin.h"
#include "nodes/scale/tests/GpuNodeHarness.h"

namespace {

using scale_nodes_test::Image;
using scale_nodes_test::noiseImage;
using scale_nodes_test::samples;
using ::testing::HasSubstr;

// Its program fails to build for the first `failures` frames.
class FlakyOverlayGpuNode : public OverlayGpuNode {
public:
    FlakyOverlayGpuNode(vandor::GpuContext* context, int failures)
        : OverlayGpuNode(ElementIdHashedString("Overlay", "g"), context), failures_(failures) {}

protected:
    // programBuilds is already incremented when this is read. With failures_ = 2, builds 1 and 2
    // get the invalid text and build 3 gets the real shader.
    std::string fragmentShaderSource() const override {
        return programBuilds <= failures_ ? "void main() { this is no GLSL }"
                                          : OverlayGpuNode::fragmentShaderSource();
    }

private:
    int failures_;
};

class OverlayGpuNodeTest : public scale_nodes_test::GpuNodeTest {
protected:
    void SetUp() override {
        GpuNodeTest::SetUp();
        gpu.reset(dynamic_cast<OverlayGpuNode*>(
            plugin().createGpuNode("Overlay", ElementIdHashedString("Overlay", "g"), &context)));
        ASSERT_TRUE(gpu);
    }
    void connectBoth(OverlayGpuNode& node) {
        node.inPort0.connect(&source0);
        node.inPort1.connect(&source1);
    }
    vandor::Texture& run(OverlayGpuNode& node) {
        node.inPort0.newData = true;
        node.inPort1.newData = true;
        node.process(&node.outPort, nullptr);
        return node.outPort.texture;
    }
    Image cpuOverlay(const Image& image0, const Image& image1, int percent, int x, int y) {
        scale_nodes_test::NodeHarness<OverlayCpuNode, PasteNodesPlugin> cpu(plugin(), "Overlay");
        cpu.connect(cpu.node->inPort0, cpu.producer0, image0);
        cpu.connect(cpu.node->inPort1, cpu.producer1, image1);
        cpu.send("setBlendfactorAsPercent", percent);
        cpu.send("setXOffset", x);
        cpu.send("setYOffset", y);
        const Image& out = cpu.run();
        // The harness owns the returned output and is destroyed on return, so the samples are
        // copied into a heap image.
        Image copy(out.colors(), out.rows(), out.cols(), Brovik::ImgAlignment(),
                   scale_nodes_test::heap());
        copy.copy(out);
        return copy;
    }

    std::unique_ptr<OverlayGpuNode> gpu;
};

TEST_F(OverlayGpuNodeTest, AgreesWithTheCpuTwinWithinOne) {
    const Image image0 = noiseImage(3, 30, 40);
    const Image image1 = noiseImage(3, 20, 25);
    upload(source0, image0);
    upload(source1, image1);
    connectBoth(*gpu);
    const struct {
        int percent, x, y;
    } cases[] = {{50, 0, 0}, {25, 7, 3}, {100, -10, -5}, {0, 30, 20}, {75, 40, 0}};
    for (const auto& c : cases) {
        gpu->receiveMsg(NamedValue("setBlendfactorAsPercent", c.percent));
        gpu->receiveMsg(NamedValue("setXOffset", c.x));
        gpu->receiveMsg(NamedValue("setYOffset", c.y));
        const std::vector<unsigned short> expected =
            samples(cpuOverlay(image0, image1, c.percent, c.x, c.y));
        const std::vector<unsigned short> got = samples(download(run(*gpu)));
        ASSERT_EQ(got.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
        }
        // A gap of one sample is allowed between GPU and CPU rounding.
        EXPECT_LE(worst, 1) << c.percent << "% at " << c.x << "," << c.y;
    }
}

TEST_F(OverlayGpuNodeTest, ASingleInputIsHandedOnWithItsMetadata) {
    upload(source1, noiseImage(3, 4, 4));
    source1.metaData.set(new MetaDatum("note", std::string("one")));
    gpu->inPort1.connect(&source1);
    vandor::Texture& out = run(*gpu);
    // The same texture id shows the texture was handed on, not drawn into a new one.
    EXPECT_EQ(out.getId(), source1.texture.getId());
    EXPECT_EQ(gpu->outPort.metaData.count("note"), 1);
}

TEST_F(OverlayGpuNodeTest, AFailedProgramFailsTheFrameAndIsBuiltAgain) {
    FlakyOverlayGpuNode node(&context, 2);
    upload(source0, noiseImage(3, 4, 4));
    upload(source1, noiseImage(3, 4, 4));
    connectBoth(node);
    for (int frame = 0; frame < 2; ++frame) {
        const std::string thrown = kestrune_test::thrownMessage([&] { run(node); });
        EXPECT_EQ(thrown.rfind("Processing failed in node ElementID(Overlay:g).\n  - Internal "
                               "shader error.",
                               0),
                  0u)
            << thrown;
        // Each failed frame adds exactly one build attempt.
        EXPECT_EQ(node.programBuilds, frame + 1);
    }
    EXPECT_NO_THROW(run(node));
    EXPECT_EQ(node.programBuilds, 3);
    EXPECT_NO_THROW(run(node));
    // Once built, the program is not built again.
    EXPECT_EQ(node.programBuilds, 3);
}

}  // namespace
