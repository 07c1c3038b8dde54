/*
 * Checks that a MetaNode wraps a CPU and a GPU implementation under one id and routes ports,
 * processing and messages to the one picked by its render mode. The fixture builds two probe nodes
 * with the same ports, connects each to its own producer, and moves both into a MetaNode; it keeps
 * raw pointers so tests can inspect either side. Tests switch modes with "rendermode" string
 * messages and check ports, owners, dirty flags and which side answers. Later tests cover missing
 * implementations, root-node registration with an InputManager, and a factory-built three-node
 * chain that runs on the CPU.
 */
#include "graph/MetaNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/tests/ThrownMessage.h"
#include "framework/InputManager.h"
#include "framework/PluginManager.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixtureNodes.h"
#include "framework/tests/support/FixturePlugin.h"
#include "graph/Graph.h"
#include "graph/NodeFactory.h"
#include "graph/tests/support/ProbeNode.h"

namespace {

using kestrune_test::ProbeEvents;
using kestrune_test::ProbeNode;
using kestrune_test::thrownMessage;

// Both fixture implementations are built from this one in-port list, so they expose the same port
// names and a mode switch keeps the "in" and "out" names valid.
const ProbeNode::InPorts kIn = {{"in", DataAccessRead}};

class MetaNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        kestrune_test::startLogCapture();
        auto cpu =
            std::make_unique<ProbeNode>("n", events, kIn, std::vector<std::string>{"out"}, "T");
        auto gpu =
            std::make_unique<ProbeNode>("n", events, kIn, std::vector<std::string>{"out"}, "T");
        // Raw pointers are taken before the unique_ptrs are moved into the MetaNode; they stay
        // valid only as long as meta owns the nodes.
        cpuNode = cpu.get();
        gpuNode = gpu.get();
        // Each side gives a different answer to "shared", so a test can tell from the returned
        // text which implementation answered.
        cpuNode->answers["shared"] = Node::MsgResult(Node::Handled, "cpu answer");
        gpuNode->answers["shared"] = Node::MsgResult(Node::Handled, "gpu answer");
        // Each implementation reads from its own producer, so the switch test can watch the GPU
        // side's upstream dirty flag without the CPU side touching it.
        cpuNode->in().connect(&cpuProducer.out());
        gpuNode->in().connect(&gpuProducer.out());
        meta = std::make_unique<MetaNode>(ElementIdHashedString("T", "n"), std::move(cpu),
                                          std::move(gpu));
    }
    // Sends the mode as a string; an int value is refused, as the switch test shows.
    Node::MsgResult renderMode(const std::string& mode) {
        return meta->receiveMsg(NamedValue("rendermode", mode));
    }

    ProbeEvents events;
    ProbeNode cpuProducer{"p", events, {}};
    ProbeNode gpuProducer{"p", events, {}};
    ProbeNode* cpuNode = nullptr;
    ProbeNode* gpuNode = nullptr;
    std::unique_ptr<MetaNode> meta;
};

TEST_F(MetaNodeTest, RenderModeSwitchesTheImplementation) {
    EXPECT_EQ(meta->getRenderMode(), MetaNode::RenderCpu);
    // Ports of both implementations report the MetaNode as owner, including the inactive GPU side.
    EXPECT_EQ(cpuNode->out().owner, meta.get());
    EXPECT_EQ(gpuNode->in().owner, meta.get());
    EXPECT_EQ(meta->getOutPort("out"), &cpuNode->out());

    // The flag is cleared first, so the check after the switch proves the switch itself marked the
    // GPU side's producer dirty.
    gpuProducer.out().dirty = false;
    const Node::MsgResult switched = renderMode("gpu");
    EXPECT_EQ(switched.returnType, Node::Handled);
    EXPECT_TRUE(switched.outputsDirty);
    EXPECT_EQ(meta->getRenderMode(), MetaNode::RenderGpu);
    EXPECT_TRUE(gpuProducer.out().dirty);
    EXPECT_EQ(meta->getOutPort("out"), &gpuNode->out());
    // Asking for the mode already active reports no dirty outputs.
    EXPECT_FALSE(renderMode("gpu").outputsDirty);

    // Mode names are case-sensitive, and the failure text is prefixed with the node's id.
    const Node::MsgResult wrong = renderMode("GPU");
    EXPECT_EQ(wrong.returnType, Node::Failed);
    EXPECT_EQ(wrong.getMsg(), "ElementID(T:n): Unknown render mode 'GPU'");
    EXPECT_EQ(meta->receiveMsg(NamedValue("rendermode", 2)).returnType, Node::Failed);
}

TEST_F(MetaNodeTest, OtherMessagesReachBothAndTheCurrentOneAnswers) {
    // The message reaches both implementations, but only the current one's answer is returned,
    // first the CPU one and after the switch the GPU one.
    EXPECT_EQ(meta->receiveMsg(NamedValue("shared", 1)).getMsg(), "cpu answer");
    EXPECT_THAT(cpuNode->received, ::testing::ElementsAre("shared"));
    EXPECT_THAT(gpuNode->received, ::testing::ElementsAre("shared"));
    (void)renderMode("gpu");
    EXPECT_EQ(meta->receiveMsg(NamedValue("shared", 1)).getMsg(), "gpu answer");
}

TEST_F(MetaNodeTest, MissingImplementations) {
    MetaNode cpuOnly(
        ElementIdHashedString("T", "c"),
        std::make_unique<ProbeNode>("c", events, kIn, std::vector<std::string>{"out"}, "T"),
        nullptr);
    // Asking for GPU without a GPU implementation leaves the mode on CPU, yet the result still
    // reports dirty outputs.
    const Node::MsgResult stays = cpuOnly.receiveMsg(NamedValue("rendermode", std::string("gpu")));
    EXPECT_TRUE(stays.outputsDirty);
    EXPECT_EQ(cpuOnly.getRenderMode(), MetaNode::RenderCpu);

    // With no implementation at all the mode is RenderNone, and processing, port lookup and
    // actions each throw instead of returning.
    MetaNode empty(ElementIdHashedString("T", "e"), nullptr, nullptr);
    EXPECT_EQ(empty.getRenderMode(), MetaNode::RenderNone);
    EXPECT_EQ(thrownMessage([&] { empty.process(nullptr, nullptr); }),
              "internal error: Rendering on GPU requested without GPU implementation for node "
              "ElementID(T:e)");
    EXPECT_EQ(thrownMessage([&] { empty.getInPort("in"); }),
              "internal error: Rendering on GPU requested without GPU implementation for node "
              "ElementID(T:e)");
    EXPECT_EQ(thrownMessage([&] { (void)empty.executeAction("go"); }),
              "internal error: Node action on GPU requested without GPU implementation for node "
              "ElementID(T:e)");
}

// Only the fixture plug-in's "Source" type registers as a root node; "Gain" returns false, and
// asking it whether it wants to run throws.
TEST(MetaNodeRoot, RootNodesGetTheInputManager) {
    kestrune_test::FixturePlugin plugin;
    auto make = [&](const char* type) {
        return std::make_unique<MetaNode>(
            ElementIdHashedString(type, "m"),
            std::unique_ptr<Node>(plugin.createCpuNode(type, ElementIdHashedString(type, "m"),
                                                       Brovik::ImgAlignment(), nullptr)),
            nullptr);
    };
    InputManager inputs(nullptr);
    std::unique_ptr<MetaNode> source = make("Source");
    std::unique_ptr<MetaNode> gain = make("Gain");
    EXPECT_TRUE(source->registerRootNode(&inputs));
    EXPECT_FALSE(gain->registerRootNode(&inputs));
    // getCpuNode exposes the wrapped node, and the cast confirms it is the fixture's Source type,
    // so its counters can be read.
    auto* sourceNode = dynamic_cast<kestrune_test::SourceNode*>(source->getCpuNode());
    ASSERT_NE(sourceNode, nullptr);
    // Registration attached the manager exactly once and stored that same pointer.
    EXPECT_EQ(sourceNode->attachments, 1);
    EXPECT_EQ(sourceNode->inputManager, &inputs);
    sourceNode->wantsToRun = true;
    // rootNodeWantsRun reports the flag of the wrapped CPU node.
    EXPECT_TRUE(source->rootNodeWantsRun());
    EXPECT_EQ(thrownMessage([&] { gain->rootNodeWantsRun(); }), "Can haz no RootNode");
}

// A graph of meta nodes made by the factory with the GPU switch off runs on the CPU
// implementations.
TEST(MetaGraph, FactoryMadeChainRunsOnTheCpu) {
    kestrune_test::startLogCapture();
    PluginManager plugins;
    ASSERT_FALSE(plugins.loadPlugins(new kestrune_test::FixturePlugin()).isError());
    NodeFactory factory(&plugins);
    // With the GPU switch off, the factory gives each meta node only a CPU implementation.
    factory.setGpuEnabled(false);
    std::vector<std::unique_ptr<MetaNode>> nodes;
    // The vector owns the created nodes and the lambda returns a raw pointer for wiring the graph.
    auto make = [&](const char* type, const char* name) {
        std::unique_ptr<MetaNode> node;
        const ErrorValue created =
            factory.createMetaNode(type, name, nullptr, Brovik::ImgAlignment(), nullptr, node);
        EXPECT_FALSE(created.isError()) << created.getMsg();
        nodes.push_back(std::move(node));
        return nodes.back().get();
    };
    MetaNode* source = make("Source", "source");
    MetaNode* first = make("Gain", "first");
    MetaNode* second = make("Gain", "second");
    Graph graph;
    graph.memoryMode = 1;
    graph.connect(source, "out", first, "in");
    graph.connect(first, "out", second, "in");
    bool changed = false;
    graph.sendMsg(ElementIdHashedString("Source", "source"), NamedValue("value", 100), &changed);
    // The "*" instance name addresses both Gain nodes, and "*" for both parts addresses every
    // node.
    graph.sendMsg(ElementIdHashedString("Gain", "*"), NamedValue("gain", 2.0), &changed);
    graph.sendMsg(ElementIdHashedString("*", "*"), NamedValue("rendermode", std::string("cpu")),
                  &changed);
    NodeProcessInfo info;
    graph.process(second, "out", &info);
    // All three nodes of source, first and second ran.
    EXPECT_EQ(graph.processedCount, 3);
    auto* out = dynamic_cast<NodePortOutImg*>(second->getOutPort("out"));
    ASSERT_NE(out, nullptr);
    // Worked value: the source emits 100, and each of the two gains multiplies by 2.0, giving 100
    // × 2 × 2 = 400 in every sample.
    EXPECT_TRUE(kestrune_test::allSamplesAre(out->image, 400));
    EXPECT_EQ(dynamic_cast<NodePortOutImg*>(source->getOutPort("out"))->image.colors(), 0);
}

}  // namespace
