/*
 * Tests the DownScale32 CPU node through a harness that runs frames and sends messages. It covers
 * the default 9-tap kernel with scale 512 at 3:2, presets that overwrite the taps when the filter
 * is rebuilt during a run, message results and dirty flags, refusal texts, pass-through when
 * disabled, and creation through the plugin. Filter changes take effect at the next run, so most
 * checks run a frame before they read mFilterCoeffs or mFilterSet.
 */
#include "nodes/scale/DownScale32CpuNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "framework/TypeName.h"
#include "nodes/scale/DownScaleNodesPlugin.h"
#include "nodes/scale/tests/DownScaleNodeHarness.h"

namespace {

using namespace scale_test;

// The harness refers to node, so node is declared first, which makes it constructed first.
class DownScale32CpuNodeTest : public ::testing::Test {
protected:
    DownScale32CpuNode node{ElementIdHashedString("DownScale32", "n"), Brovik::ImgAlignment(),
                            nullptr};
    NodeHarness harness{node};
};

TEST_F(DownScale32CpuNodeTest, DefaultKernelOnALargeFrame) {
    // Columns only vary, so every output row is the row pass of any input row.
    const Image input = makeImage(1, 2000, 3000, [](int32_t, int32_t, int32_t c) {
        return static_cast<unsigned short>(c < 6 ? 1000 * (c + 1) : 500);
    });
    // 3000 columns by 2000 rows downscale at 3:2 to 2000 by 1333.
    const Image& output = harness.run(input);
    ASSERT_EQ(output.cols(), 2000);
    ASSERT_EQ(output.rows(), 1333);
    // Column 0: the taps at input columns -4..4, those below 0 reading column 0.
    const int32_t taps[9] = {-10, 21, -23, -10, 401, 187, -77, 30, -7};
    // Each tap is divided by the scale of 512, the products are summed in double, and the total is
    // rounded half up by adding 0.5 before truncating.
    double sum = 0.0;
    for (int32_t t = 0; t < 9; ++t) {
        sum += taps[t] / 512.0 * input.color(0)(0, std::max(t - 4, 0));
    }
    const auto expected = static_cast<unsigned short>(sum + 0.5);
    EXPECT_EQ(output.color(0)(0, 0), expected);
    // The last output row matches the first, because every input row is the same.
    EXPECT_EQ(output.color(0)(1332, 0), expected);
}

TEST_F(DownScale32CpuNodeTest, PresetsReplaceTheTapsAtEachUpdate) {
    const Image input = noiseImage(3, 12, 12);
    ASSERT_FALSE(harness.send("setPreset", std::string("Q51Sharp1")).isError());
    ASSERT_FALSE(harness.send("setFilterCoeff4", 300).isError());
    harness.run(input);
    // While preset Q51Sharp1 is active, a sent coefficient is overwritten at the run, so tap 4
    // ends at the preset's 395.
    EXPECT_EQ(node.mFilterCoeffs[4], 395);
    EXPECT_EQ(node.mFilterScale, 512);

    ASSERT_FALSE(harness.send("setPreset", std::string("custom")).isError());
    harness.run(input);
    // Switching to custom keeps the last preset's taps until a coefficient is sent.
    EXPECT_EQ(node.mFilterCoeffs[4], 395);
    ASSERT_FALSE(harness.send("setFilterCoeff4", 300).isError());
    harness.run(input);
    EXPECT_EQ(node.mFilterCoeffs[4], 300);
    EXPECT_EQ(node.mFilterSet.mFilters(0, 4), 300 / 512.0);
}

TEST_F(DownScale32CpuNodeTest, MessagesAndTheirRefusals) {
    const std::string prefix = "ElementID(DownScale32:n): ";
    harness.run(noiseImage(1, 6, 6));
    const Node::MsgResult changed = harness.send("setFilterCoeff4", 300);
    EXPECT_EQ(changed.returnType, Node::Handled);
    EXPECT_TRUE(changed.outputsDirty);
    EXPECT_TRUE(node.outPort.dirty);

    harness.run(noiseImage(1, 6, 6));
    // -23 is already tap 2 of the default kernel, so the message is handled but nothing becomes
    // dirty.
    const Node::MsgResult same = harness.send("setFilterCoeff2", -23);
    EXPECT_EQ(same.returnType, Node::Handled);
    EXPECT_FALSE(same.outputsDirty);
    EXPECT_FALSE(node.outPort.dirty);

    const struct {
        const char* name;
        boost::any value;
        Node::MsgReturnType type;
        std::string text;
    } refused[] = {
        {"setFilterScale", std::string("512"), Node::Failed,
         prefix + "invalid data type " + demangledTypeName(typeid(std::string)) +
             " in message 'setFilterScale' (boost::bad_any_cast: failed conversion using "
             "boost::any_cast)."},
        {"setFilterScale", 0, Node::Failed,
         prefix + "cannot process message: filter scale 0 is below 1"},
        {"setFilterScale", -512, Node::Failed,
         prefix + "cannot process message: filter scale -512 is below 1"},
        {"setFilterCoeff9", 1, Node::UnknownMessage,
         prefix + "unknown message type 'setFilterCoeff9'"},
    };
    // Wrong value types, scales below 1 and a tap index past 8 are refused with the node's ID
    // prefix, and the scale stays at 512.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const Node::MsgResult answer = harness.send(c.name, c.value);
        EXPECT_EQ(answer.returnType, c.type);
        EXPECT_EQ(answer.getMsg(), c.text);
        EXPECT_EQ(node.mFilterScale, 512);
    }
}

TEST_F(DownScale32CpuNodeTest, UnknownPresetFailsEveryRunUntilCorrected) {
    // Preset names are matched by exact case. The message accepts the lowercase name, and it fails
    // only when a run rebuilds the filter.
    ASSERT_FALSE(harness.send("setPreset", std::string("q51sharp1")).isError());
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(thrownText([&] { harness.run(noiseImage(1, 6, 6)); }),
                  "Processing failed in node ElementID(DownScale32:n)\n  - downsample filter setup "
                  "failed\n  - invalid filter preset 'q51sharp1'");
        // mFilterDirty stays set, so each later run retries the setup and fails again until the
        // preset is corrected.
        EXPECT_TRUE(node.mFilterDirty);
    }
    ASSERT_FALSE(harness.send("setPreset", std::string("Q51Sharp2")).isError());
    // A valid preset clears the failure, and 6 columns give 4.
    EXPECT_EQ(harness.run(noiseImage(1, 6, 6)).cols(), 4);
    EXPECT_EQ(node.mFilterCoeffs[4], 378);
}

TEST_F(DownScale32CpuNodeTest, DisabledPassesThrough) {
    ASSERT_EQ(harness.send("disable", true).returnType, Node::Handled);
    const Image input = noiseImage(3, 9, 9);
    // When disabled, the node passes on the input's own buffer.
    EXPECT_EQ(harness.run(input).color(0).data(), input.color(0).data());
}

TEST(DownScale32PresetNode, StartsWithTheDefaultKernel) {
    const DownScaleNodesPlugin plugin;
    std::unique_ptr<Node> created(
        plugin.createCpuNode("DownScale32Preset", ElementIdHashedString("DownScale32Preset", "p"),
                             Brovik::ImgAlignment(), nullptr));
    auto* node = dynamic_cast<DownScale32CpuNode*>(created.get());
    ASSERT_NE(node, nullptr);
    NodeHarness harness(*node);
    harness.run(noiseImage(1, 6, 6));
    // A node created through the plugin under the preset name starts with the default kernel,
    // whose tap 4 is 401.
    EXPECT_EQ(node->mFilterCoeffs[4], 401);
    EXPECT_EQ(node->mFilterSet.mFilters(0, 4), 401 / 512.0);
}

}  // namespace
