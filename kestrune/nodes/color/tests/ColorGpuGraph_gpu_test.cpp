/*
 * Checks, through a whole graph, that a colour node switched to GPU rendering shows each new frame
 * of its source and not a stale one. A test-only plugin supplies a source node whose every sample
 * equals a static level. The fixture loads that plugin with the colour and viewer plugins, builds
 * nodes through the factory, wires them with the graph transitions and processes the graph up to
 * the viewer. The test changes the level, marks the source dirty and compares one viewer sample
 * with twice the level.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/NodeImgProcRoot.h"
#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodeTypeInterface.h"
#include "framework/PluginManager.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/GpuTest.h"
#include "graph/Graph.h"
#include "graph/MetaGraphTransitions.h"
#include "graph/MetaNode.h"
#include "graph/NodeFactory.h"
#include "graph/NodeProcessInfo.h"
#include "nodes/color/ColorGpuNode.h"
#include "nodes/color/ColorNodesPlugin.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace {

using kestrune_test::GpuTest;

// Type "Frames": a 3-colour source whose samples all hold `level`.
class FramesNode : public NodeImgProcRootMonadic {
public:
    using NodeImgProcRootMonadic::NodeImgProcRootMonadic;
    void inputManagerAttached() override {}
    bool wantsRun() override { return true; }

    // Shared by every FramesNode; the test sets it before each frame, and compute reads it when
    // the graph runs the node.
    static unsigned short level;

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {
        Image& image = produceImage(outPort, 3, 3, 5);
        for (int32_t c = 0; c < 3; ++c) {
            image.color(c).fill(level);
        }
    }
};
unsigned short FramesNode::level = 1000;

class FramesPlugin : public NodePluginInterfaceConfigured {
public:
    FramesPlugin() {
        name = "Frames";
        addNodeInterface(std::make_unique<NodeTypeInterface<FramesNode>>("Frames"));
    }
    int getFeatureLevel() const override { return 7; }
};

class ColorGpuGraphTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        kestrune_test::startLogCapture();
        ASSERT_FALSE(plugins.loadPlugins(new FramesPlugin()).isError());
        ASSERT_FALSE(plugins.loadPlugins(new ColorNodesPlugin()).isError());
        ASSERT_FALSE(plugins.loadPlugins(new ViewerPlugin()).isError());
    }
    void TearDown() override { kestrune_test::takeLoggedTexts(); }

    // Uses EXPECT rather than ASSERT, so a failed creation still stores and returns whatever
    // `made` holds.
    MetaNode* node(const std::string& type, const std::string& name) {
        std::unique_ptr<MetaNode> made;
        const ErrorValue created =
            factory.createMetaNode(type, name, &context, Brovik::ImgAlignment(), nullptr, made);
        EXPECT_FALSE(created.isError()) << created.getMsg();
        nodes.push_back(std::move(made));
        return nodes.back().get();
    }
    void connect(MetaNode* producer, MetaNode* consumer) {
        // The consumer comes first in this call: the producer's "out" port feeds the consumer's
        // "in" port.
        const ErrorValue connected = transitions.connectNodes(consumer, producer, "out", "in");
        ASSERT_FALSE(connected.isError()) << connected.getMsg();
    }
    unsigned short shown(MetaNode* target) {
        // Processing the viewer's "out" port pulls every node upstream of it; the sample read back
        // is plane 0 at (1, 2).
        graph.process(target, "out", &info);
        return dynamic_cast<NodePortOutImg&>(*target->getOutPort("out")).image.color(0)(1, 2);
    }

    PluginManager plugins;
    // factory and transitions take plugins, graph and log declared above them; members are built
    // in declaration order, so reordering these lines would hand them unbuilt objects.
    NodeFactory factory{&plugins};
    Graph graph;
    ErrorObject log{0, "ProcessorIpGraph"};
    MetaGraphTransitions transitions{graph, log, &context, Brovik::ImgAlignment(), nullptr};
    std::vector<std::unique_ptr<MetaNode>> nodes;
    NodeProcessInfo info;
};

// The GPU node reads its input without taking it over; a new frame of its
// producer must still reach its output.
TEST_F(ColorGpuGraphTest, AGpuColourNodeRendersEveryNewFrame) {
    MetaNode* frames = node("Frames", "frames");
    MetaNode* brightness = node("Brightness", "bright");
    MetaNode* viewer = node("Viewer", "view");
    connect(frames, brightness);
    connect(brightness, viewer);
    graph.sendMsg(brightness->getId(), NamedValue("setBrightness", 2.0), nullptr);
    graph.sendMsg(brightness->getId(), NamedValue("rendermode", std::string("gpu")), nullptr);
    ASSERT_EQ(brightness->getRenderMode(), MetaNode::RenderGpu);

    FramesNode::level = 1000;
    EXPECT_EQ(shown(viewer), 2000);
    for (const unsigned short level : {3000, 7, 30000}) {
        FramesNode::level = level;
        // Both the node and the graph are marked dirty, so the next process reruns the source
        // instead of reusing its last frame.
        frames->setDirty();
        graph.setGraphDirty(frames);
        // With brightness 2 the levels give 6000, 14 and 60000, all within 16 bits.
        EXPECT_EQ(shown(viewer), 2 * level);
    }
    const auto* gpu = dynamic_cast<const ColorGpuNode*>(brightness->getGpuNode());
    ASSERT_NE(gpu, nullptr);
    // One draw for the first frame plus one for each of the three new levels.
    EXPECT_EQ(gpu->draws, 4);
}

}  // namespace
