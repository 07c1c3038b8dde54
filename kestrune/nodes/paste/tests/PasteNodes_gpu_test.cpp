/*
 * Tests the GPU Paste node against its CPU twin. The fixture builds a PasteGpuNode from the plugin
 * in the harness GL context and connects it to source0. run() flags new input, processes once and
 * returns the output texture. cpuPaste runs the same messages through a CPU node and copies the
 * result into heap memory, so the result outlives that temporary harness.
 */
#include "nodes/paste/PasteNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nodes/paste/PastePlugin.h"
#include "nodes/scale/tests/GpuNodeHarness.h"

namespace {

using scale_nodes_test::Image;
using scale_nodes_test::noiseImage;
using scale_nodes_test::samples;

class PasteGpuNodeTest : public scale_nodes_test::GpuNodeTest {
protected:
    void SetUp() override {
        GpuNodeTest::SetUp();
        // dynamic_cast yields null if the plugin builds another type, and the ASSERT catches that.
        gpu.reset(dynamic_cast<PasteGpuNode*>(
            plugin().createGpuNode("Paste", ElementIdHashedString("Paste", "g"), &context)));
        ASSERT_TRUE(gpu);
        gpu->inPort.connect(&source0);
    }
    vandor::Texture& run() {
        gpu->inPort.newData = true;
        gpu->process(&gpu->outPort, nullptr);
        return gpu->outPort.texture;
    }
    // The CPU twin's output for the same messages.
    Image cpuPaste(const Image& input, const std::vector<NamedValue>& messages) {
        scale_nodes_test::NodeHarness<PasteCpuNode, PasteNodesPlugin> cpu(plugin(), "Paste");
        cpu.connect(cpu.node->inPort, cpu.producer0, input);
        for (const NamedValue& message : messages) {
            cpu.node->receiveMsg(message);
        }
        const Image& out = cpu.run();
        // The harness's output belongs to cpu, which is destroyed on return, hence the copy.
        Image copy(out.colors(), out.rows(), out.cols(), Brovik::ImgAlignment(),
                   scale_nodes_test::heap());
        copy.copy(out);
        return copy;
    }

    std::unique_ptr<PasteGpuNode> gpu;
};

TEST_F(PasteGpuNodeTest, EqualsTheCpuTwinExactly) {
    const Image input = noiseImage(3, 30, 40);
    upload(source0, input);
    // The cases cover a bordered canvas, sizes of 0 that keep the input's sides, negative offsets
    // that cut the input, and offsets that leave no overlap, up to the INT32 limits.
    const struct {
        int width, height, x, y;
    } cases[] = {
        {64, 48, 5, 7},   {64, 48, 0, 0},  {0, 0, -5, -3},          {0, 0, 12, 0},
        {20, 10, -3, -4}, {64, 48, 64, 0}, {64, 48, 2147483647, 0}, {0, 0, 0, -2147483647},
    };
    for (const auto& c : cases) {
        const std::vector<NamedValue> messages{{"setXSize", c.width},
                                               {"setYSize", c.height},
                                               {"setXOffset", c.x},
                                               {"setYOffset", c.y}};
        for (const NamedValue& message : messages) {
            // Every message must be accepted; otherwise the comparison would only test defaults.
            ASSERT_EQ(gpu->receiveMsg(message).returnType, Node::Handled);
        }
        const Image expected = cpuPaste(input, messages);
        Image got = download(run());
        EXPECT_EQ(got.cols(), expected.cols());
        EXPECT_EQ(got.rows(), expected.rows());
        EXPECT_EQ(samples(got), samples(expected))
            << c.width << "x" << c.height << " at " << c.x << "," << c.y;
        // The GPU node keeps the size it filled in; start the next case afresh.
        gpu.reset(dynamic_cast<PasteGpuNode*>(
            plugin().createGpuNode("Paste", ElementIdHashedString("Paste", "g"), &context)));
        gpu->inPort.connect(&source0);
    }
}

TEST_F(PasteGpuNodeTest, BackgroundIsOnAnEightBitScale) {
    upload(source0, noiseImage(3, 4, 4));
    gpu->receiveMsg(NamedValue("setXSize", 8));
    // On the GPU, 255 means full scale, so red reads 65535 in column 7, which lies beyond the
    // 4-wide input. The CPU node takes the same number as a raw sample.
    gpu->receiveMsg(NamedValue("setBgColorRed", 255));
    const Image got = download(run());
    EXPECT_EQ(got.planes()[0](0, 7), 65535);
    EXPECT_EQ(got.planes()[1](0, 7), 0);
}

TEST_F(PasteGpuNodeTest, TheIdentityHandsOnTheInputTextureWithItsMetadata) {
    upload(source0, noiseImage(3, 4, 4));
    source0.metaData.set(new MetaDatum("note", std::string("from source")));
    vandor::Texture& out = run();
    // With no messages, the node hands on source0's texture itself and leaves outPort clean. After
    // an offset it renders into a texture of its own, and it keeps the metadata either way.
    EXPECT_EQ(out.getId(), source0.texture.getId());
    EXPECT_FALSE(gpu->outPort.dirty);
    EXPECT_EQ(gpu->outPort.metaData.count("note"), 1);

    gpu->receiveMsg(NamedValue("setXOffset", 1));
    EXPECT_NE(run().getId(), source0.texture.getId());
    EXPECT_EQ(gpu->outPort.metaData.count("note"), 1);
}

}  // namespace
