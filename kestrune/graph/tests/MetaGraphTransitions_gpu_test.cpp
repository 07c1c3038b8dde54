/*
 * Runs MetaNodes on a real GL context and checks the Transition nodes that MetaGraphTransitions
 * puts on connections where data may cross between CPU and GPU. The fixture loads the fixture,
 * viewer and GPU-fixture plug-ins, makes MetaNodes through NodeFactory, connects them through
 * connectNodes and switches them with "rendermode" messages sent through the graph. Tests compare
 * flattened samples across CPU and GPU roads and check which connections get transitions and what
 * disconnecting or a refusal leaves. The last test checks that a hundred read-back frames leave GL
 * stacks and bindings as they found them.
 */
#include "graph/MetaGraphTransitions.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/NodeImgProcRoot.h"
#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodeTypeInterface.h"
#include "framework/PluginManager.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixtureGpuNodes.h"
#include "framework/tests/support/FixtureNodes.h"
#include "framework/tests/support/FixturePlugin.h"
#include "framework/tests/support/GpuTest.h"
#include "graph/Graph.h"
#include "graph/MetaGraphOutput.h"
#include "graph/MetaNode.h"
#include "graph/NodeFactory.h"
#include "graph/NodeProcessInfo.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace {

using kestrune_test::GainGpuNode;
using kestrune_test::GainNode;
using kestrune_test::GpuTest;
using ::testing::ElementsAre;

// Type "Pattern": a 3-colour source whose every sample differs, on odd sizes.
class PatternNode : public NodeImgProcRootMonadic {
public:
    static constexpr const char* kType = "Pattern";
    using NodeImgProcRootMonadic::NodeImgProcRootMonadic;
    void inputManagerAttached() override {}
    bool wantsRun() override { return true; }

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {
        // Three colours of 5 rows by 7 columns. Each sample is 1000·c + 100·y + x, so no two are
        // equal and a swapped plane, row or column changes the comparison: colour 2, row 4, column
        // 6 holds 2406.
        Image& image = produceImage(outPort, 3, 5, 7);
        for (int32_t c = 0; c < 3; ++c) {
            for (int32_t y = 0; y < 5; ++y) {
                for (int32_t x = 0; x < 7; ++x) {
                    image.color(c)(y, x) = static_cast<unsigned short>(1000 * c + 100 * y + x);
                }
            }
        }
    }
};

// "Pattern", and "GpuGain": the fixture gain with its GPU twin.
class GpuFixturePlugin : public NodePluginInterfaceConfigured {
public:
    // GpuGain pairs the CPU GainNode with GainGpuNode, so a MetaNode of that type can compute on
    // either side.
    GpuFixturePlugin() {
        name = "GpuFixtures";
        addNodeInterface(std::make_unique<NodeTypeInterface<PatternNode>>(PatternNode::kType));
        addNodeInterface(std::make_unique<NodeTypeInterface<GainNode, GainGpuNode>>("GpuGain"));
    }
    int getFeatureLevel() const override { return 7; }
};

class MetaGraphGpuTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        kestrune_test::startLogCapture();
        ASSERT_FALSE(plugins.loadPlugins(new kestrune_test::FixturePlugin()).isError());
        ASSERT_FALSE(plugins.loadPlugins(new ViewerPlugin()).isError());
        ASSERT_FALSE(plugins.loadPlugins(new GpuFixturePlugin()).isError());
    }

    MetaNode* node(const std::string& type, const std::string& name) {
        std::unique_ptr<MetaNode> made;
        const ErrorValue created =
            factory.createMetaNode(type, name, &context, Brovik::ImgAlignment(), nullptr, made);
        EXPECT_FALSE(created.isError()) << created.getMsg();
        nodes.push_back(std::move(made));
        return nodes.back().get();
    }
    void connect(MetaNode* producer, MetaNode* consumer) {
        // connectNodes takes the consumer first, then the producer; this helper takes them in
        // data-flow order.
        const ErrorValue connected = transitions.connectNodes(consumer, producer, "out", "in");
        ASSERT_FALSE(connected.isError()) << connected.getMsg();
    }
    void setMode(MetaNode* target, const char* mode) {
        // No changed flag is wanted, so nullptr is passed.
        graph.sendMsg(target->getId(), NamedValue("rendermode", std::string(mode)), nullptr);
    }
    std::vector<std::string> transitionNames() const {
        std::vector<std::string> names;
        for (const auto& transition : transitions.transitionNodes()) {
            names.push_back(transition->getId().toString());
        }
        return names;
    }
    // The reference cast throws std::bad_cast if the target's out port is not a CPU image port.
    NodePortOutImg::Image& run(MetaNode* target) {
        graph.process(target, "out", &info);
        return dynamic_cast<NodePortOutImg&>(*target->getOutPort("out")).image;
    }
    // Flattens colour by colour and row by row, copying cols() samples from each row start, so any
    // padding past a row's end stays out of the comparison.
    static std::vector<unsigned short> samples(const NodePortOutImg::Image& image) {
        std::vector<unsigned short> all;
        for (int32_t c = 0; c < image.colors(); ++c) {
            for (int32_t y = 0; y < image.rows(); ++y) {
                all.insert(all.end(), image.color(c).row(y), image.color(c).row(y) + image.cols());
            }
        }
        return all;
    }

    PluginManager plugins;
    // Members are built in declaration order: factory reads plugins and transitions binds graph
    // and log, so these must stay below what they use.
    NodeFactory factory{&plugins};
    Graph graph;
    ErrorObject log{0, "ProcessorIpGraph"};
    MetaGraphTransitions transitions{graph, log, &context, Brovik::ImgAlignment(), nullptr};
    std::vector<std::unique_ptr<MetaNode>> nodes;
    NodeProcessInfo info;
};

TEST_F(MetaGraphGpuTest, CpuGpuCpuRoadReturnsTheSamePixels) {
    MetaNode* pattern = node("Pattern", "pattern");
    MetaNode* viewer = node("Viewer", "view");
    MetaNode* gain = node("Gain", "gain");
    connect(pattern, viewer);
    connect(viewer, gain);
    // Transition ids join the consumer's type, instance and in port; pattern→view and view→gain
    // each get one.
    EXPECT_THAT(transitionNames(), ElementsAre("ElementID(Transition:Viewer_view_in)",
                                               "ElementID(Transition:Gain_gain_in)"));

    // The pattern's own pixels are the reference: gain must receive them unchanged through the
    // viewer in CPU mode and again after the viewer switches to GPU.
    const std::vector<unsigned short> expected = samples(run(pattern));
    EXPECT_EQ(samples(run(gain)), expected);
    setMode(viewer, "gpu");
    ASSERT_EQ(viewer->getRenderMode(), MetaNode::RenderGpu);
    EXPECT_EQ(samples(run(gain)), expected);
    // The texture went up as four planes and came back as three colours.
    const auto& up = *transitions.transitionNodes()[0];
    EXPECT_EQ(up.textureOut.texture.getPlanes(), 4);
    EXPECT_EQ(run(gain).colors(), 3);
    EXPECT_THAT(kestrune_test::takeLoggedTexts(),
                testing::Contains(testing::HasSubstr("process: BENCH CPU -> GPU (id:")));
}

TEST_F(MetaGraphGpuTest, AGpuTwinComputesBetweenTheTransitions) {
    MetaNode* pattern = node("Pattern", "pattern");
    MetaNode* gain = node("GpuGain", "double");
    MetaNode* viewer = node("Viewer", "view");
    connect(pattern, gain);
    connect(gain, viewer);
    // Both ends of the second connection have a CPU and a GPU implementation:
    // the data may cross either way.
    EXPECT_EQ(transitions.transitionNodes().size(), 2u);
    // The gain is set before the first run, so every road below is checked against doubled
    // samples.
    graph.sendMsg(gain->getId(), NamedValue("gain", 2.0), nullptr);
    std::vector<unsigned short> expected = samples(run(pattern));
    for (unsigned short& sample : expected) {
        // Doubling gives at most 2 × 2406 = 4812, so the products do not wrap.
        sample = static_cast<unsigned short>(sample * 2);
    }
    EXPECT_EQ(samples(run(viewer)), expected);
    // gain now computes on the GPU while the viewer stays on the CPU, so the doubled samples must
    // survive a trip up and back.
    setMode(gain, "gpu");
    EXPECT_EQ(samples(run(viewer)), expected);
    setMode(viewer, "gpu");
    ASSERT_EQ(viewer->getRenderMode(), MetaNode::RenderGpu);
    graph.process(viewer, "out", &info);
    // GPU to GPU: the viewer shows the gain's own texture.
    auto& shown = dynamic_cast<NodePortOutTexture&>(*viewer->getOutPort("out"));
    auto& computed = dynamic_cast<NodePortOutTexture&>(*gain->getOutPort("out"));
    EXPECT_EQ(shown.texture.getId(), computed.texture.getId());
}

TEST_F(MetaGraphGpuTest, CpuNodesPassImagesThroughWithoutCopies) {
    MetaNode* pattern = node("Pattern", "pattern");
    MetaNode* viewer = node("Viewer", "view");
    MetaNode* gain = node("Gain", "gain");
    connect(pattern, viewer);
    connect(pattern, gain);
    // A CPU-only consumer of a CPU-only producer needs no transition.
    EXPECT_THAT(transitionNames(), ElementsAre("ElementID(Transition:Viewer_view_in)"));
    NodePortOutImg::Image& shown = run(viewer);
    // Equal data pointers: the viewer's CPU output is the pattern's buffer, not a copy.
    EXPECT_EQ(shown.color(0).data(),
              dynamic_cast<NodePortOutImg&>(*pattern->getOutPort("out")).image.color(0).data());
}

TEST_F(MetaGraphGpuTest, DisconnectingRemovesTheTransitionNode) {
    MetaNode* pattern = node("Pattern", "pattern");
    MetaNode* viewer = node("Viewer", "view");
    connect(pattern, viewer);
    // A second connection of the same ports is refused because the first one's transition node is
    // still there, and the count stays at one.
    const ErrorValue again = transitions.connectNodes(viewer, pattern, "out", "in");
    EXPECT_EQ(
        again.getMsg(),
        "internal error: Found leftover TransitionNode 'ElementID(Transition:Viewer_view_in)'");
    EXPECT_EQ(transitions.transitionNodes().size(), 1u);

    ASSERT_FALSE(transitions.disconnectNodes(viewer, pattern, "out", "in").isError());
    EXPECT_TRUE(transitions.transitionNodes().empty());
    EXPECT_EQ(graph.findNode(TransitionNode::idFor(viewer->getId(), "in")), nullptr);
    // Both the CPU and the GPU node behind the viewer lose their link.
    EXPECT_EQ(dynamic_cast<MetaNode*>(viewer)->getCpuNode()->getInPort("in")->connectedPort,
              nullptr);
    EXPECT_EQ(viewer->getGpuNode()->getInPort("in")->connectedPort, nullptr);
    // Connected anew, the road works again.
    connect(pattern, viewer);
    setMode(viewer, "gpu");
    graph.process(viewer, "out", &info);
    EXPECT_TRUE(dynamic_cast<NodePortOutTexture&>(*viewer->getOutPort("out")).texture.isValid());
}

TEST_F(MetaGraphGpuTest, ARefusedConnectionLeavesNoTransition) {
    MetaNode* pattern = node("Pattern", "pattern");
    MetaNode* viewer = node("Viewer", "view");
    // The viewer has no in port of that name.
    EXPECT_TRUE(transitions.connectNodes(viewer, pattern, "out", "input").isError());
    EXPECT_TRUE(transitions.transitionNodes().empty());
    EXPECT_EQ(graph.findNode(TransitionNode::idFor(viewer->getId(), "input")), nullptr);
    connect(pattern, viewer);

    // A plain node, not wrapped in a MetaNode, is refused with an error value.
    GainNode plain(ElementIdHashedString("Gain", "plain"), Brovik::ImgAlignment(), nullptr);
    EXPECT_EQ(transitions.connectNodes(&plain, pattern, "out", "in").getMsg(),
              "Internal error: Node of type 'Gain' is not of type MetaNode. If you have more in "
              "or out ports in your node than the base class provides, you have to reimplement "
              "Node::reparentPorts() and reparent your own ports and call reparentPorts() of "
              "your base class.");
}

// What a frame's read-back could leave behind in the GL context.
std::vector<GLint> glStacksAndBindings() {
    // Attribute and matrix stack depths plus framebuffer, pixel-buffer, program and texture
    // bindings; -1 stays where a query writes nothing.
    const GLenum queries[] = {
        GL_ATTRIB_STACK_DEPTH,           GL_CLIENT_ATTRIB_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH,
        GL_MODELVIEW_STACK_DEPTH,        GL_FRAMEBUFFER_BINDING_EXT,   GL_PIXEL_PACK_BUFFER_BINDING,
        GL_PIXEL_UNPACK_BUFFER_BINDING,  GL_CURRENT_PROGRAM,           GL_ACTIVE_TEXTURE,
        GL_TEXTURE_BINDING_RECTANGLE_ARB};
    std::vector<GLint> values;
    for (GLenum query : queries) {
        GLint value = -1;
        glGetIntegerv(query, &value);
        values.push_back(value);
    }
    return values;
}

TEST_F(MetaGraphGpuTest, HundredGpuFramesReadBackLeaveTheGlStateAsItWas) {
    MetaNode* pattern = node("Pattern", "pattern");
    MetaNode* gain = node("GpuGain", "double");
    connect(pattern, gain);
    setMode(gain, "gpu");
    const std::vector<unsigned short> expected = samples(run(pattern));
    const std::vector<GLint> before = glStacksAndBindings();
    auto& target = dynamic_cast<NodePortOutTexture&>(*gain->getOutPort("out"));
    Oxel::Memory::StandardMemAllocator allocator;
    // Each frame marks the pattern and everything downstream dirty, processes, ends the GPU frame
    // and reads the gain's texture back; the samples, the queried GL state and the GL error flag
    // must match on every frame.
    for (int frame = 0; frame < 100; ++frame) {
        pattern->setDirty();
        graph.setGraphDirty(pattern);
        graph.process(gain, "out", &info);
        finishGpuFrame(&context);
        NodePortOutImg::Image image;
        const ErrorValue read =
            downloadTargetTexture(target, Brovik::ImgAlignment(), allocator, image);
        ASSERT_FALSE(read.isError()) << read.getMsg();
        ASSERT_EQ(image.colors(), 3);
        ASSERT_EQ(samples(image), expected) << frame;
        ASSERT_EQ(glStacksAndBindings(), before) << frame;
        ASSERT_FALSE(vandor::getGlError().isError()) << frame;
    }
    // A texture port with no node and no texture made has zero colour channels, which the
    // read-back reports as an error.
    NodePortOutTexture unmade(nullptr, &context, "out");
    NodePortOutImg::Image image;
    EXPECT_EQ(downloadTargetTexture(unmade, Brovik::ImgAlignment(), allocator, image).getMsg(),
              "Error in transition from GPU to CPU\n  - Unsupported number of color channels 0");
}

}  // namespace
