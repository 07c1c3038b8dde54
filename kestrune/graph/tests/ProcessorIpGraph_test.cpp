/*
 * Tests the editing calls of the graph processor on a parsed graph with a Source "root", a Gain
 * "gain" and a Viewer "view". It covers naming render targets, adding, deleting, connecting and
 * disconnecting nodes, and how stored parameters and node actions reach the nodes. EditingTest
 * loads the description through the manager and edits the manager's processor, whose nodes are
 * MetaNodes wrapping a CPU node. The last test compares that processor with a ProcessorIpGraph
 * built by hand from the same parts.
 */
#include "graph/ProcessorIpGraph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "framework/NodePortImg.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixtureNodes.h"
#include "graph/MetaNode.h"
#include "graph/tests/support/RuntimeSetUp.h"

#include <tinyxml.h>

namespace {

using kestrune_test::thrownMessage;
using ::testing::HasSubstr;

class EditingTest : public ::testing::Test {
protected:
    // The tests below find the view image 3 wide and 2 high with 3 colours and every sample 200,
    // and the gain at 2.0 from the description.
    void SetUp() override {
        kestrune_test::startLogCapture();
        manager = kestrune_test::makeCpuRenderManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_FALSE(manager->setXmlData(kestrune_test::rootGainViewGraph(2, 3, 100, "2.0").c_str())
                         .isError());
        processor = manager->getProcessor(0);
    }
    // The render targets as "instance.port", in the order the processor holds them.
    std::vector<std::string> targets() const {
        std::vector<std::string> names;
        for (const auto& target : processor->getRenderTargets()) {
            names.push_back(target.node->getId().getInstanceName() + "." + target.portName);
        }
        return names;
    }
    // consumerCount of the named node; at() throws std::out_of_range for a node not in the map.
    int32_t consumers(const std::string& type, const std::string& name) const {
        return processor->getNodeMap().at(ElementIdHashedString(type, name))->consumerCount;
    }

    std::unique_ptr<RenderManager> manager;
    ProcessorIpGraph* processor = nullptr;
};

// A bare node name takes the port out, dotted parts after the port are dropped, and repeats are
// kept. A failing call leaves only the targets named before the bad one: gain.out before "nobody",
// view.out before the bad port side.
TEST_F(EditingTest, RenderTargetsNameANodeAndAnOptionalPort) {
    EXPECT_FALSE(
        processor->setRenderTargets({"view", "view.out", "gain.out.more", "view"}).isError());
    EXPECT_EQ(targets(), (std::vector<std::string>{"view.out", "gain.out", "view.out"}));
    EXPECT_EQ(processor->setRenderTargets({"gain", "nobody", "view"}).getMsg(),
              "Render target node 'nobody' not found.");
    EXPECT_EQ(targets(), std::vector<std::string>{"gain.out"});
    const ErrorValue badPort = processor->setRenderTargets({"view", "gain.side"});
    EXPECT_TRUE(badPort.isError());
    EXPECT_THAT(badPort.getMsg(), HasSubstr("side"));
    EXPECT_EQ(targets(), std::vector<std::string>{"view.out"});
}

// Ids are unique across node types, so a Source cannot take the Gain's id. A render target cannot
// be deleted. Once gain is the target, view can go, which takes gain's consumer count from 1 to 0,
// and a run still succeeds.
TEST_F(EditingTest, NodesAreAddedOnceAndDeletedUnlessTheyAreTargets) {
    EXPECT_EQ(processor->addNode("Source", "gain").getMsg(), "Node ID 'gain' is not unique");
    EXPECT_FALSE(processor->addNode("Gain", "extra").isError());
    EXPECT_NE(processor->findNode(ElementIdHashedString("Gain", "extra")), nullptr);
    EXPECT_EQ(processor->deleteNode("Gain", "nothing").getMsg(), "Node ID 'nothing' not found");

    ASSERT_FALSE(processor->setRenderTargets({"view"}).isError());
    EXPECT_EQ(processor->deleteNode("Viewer", "view").getMsg(),
              "Node is a render target. Cannot delete.");
    EXPECT_NE(processor->findNode(ElementIdHashedString("Viewer", "view")), nullptr);

    ASSERT_FALSE(processor->setRenderTargets({"gain"}).isError());
    EXPECT_EQ(consumers("Gain", "gain"), 1);
    EXPECT_FALSE(processor->deleteNode("Viewer", "view").isError());
    EXPECT_EQ(consumers("Gain", "gain"), 0);
    EXPECT_FALSE(manager->singleRun("").isError());
}

// Connecting a second viewer to gain's out adds a consumer, so the count goes to 2. Disconnecting
// root from second, a link that does not exist, is no error and changes nothing. Removing the real
// link brings the count back to 1 and leaves second with no connections.
TEST_F(EditingTest, ConnectAndDisconnectByNames) {
    ASSERT_FALSE(processor->addNode("Viewer", "second").isError());
    EXPECT_EQ(processor->connect({"none", "out", "second", "in"}).getMsg(),
              "Source node 'none' not found");
    EXPECT_EQ(processor->connect({"gain", "out", "none", "in"}).getMsg(),
              "Destination node 'none' not found");
    EXPECT_FALSE(processor->connect({"gain", "out", "second", "in"}).isError());
    EXPECT_EQ(consumers("Gain", "gain"), 2);
    ASSERT_FALSE(processor->setRenderTargets({"second"}).isError());
    EXPECT_FALSE(manager->singleRun("").isError());

    EXPECT_FALSE(processor->disconnect({"root", "out", "second", "in"}).isError());
    EXPECT_EQ(consumers("Gain", "gain"), 2);
    EXPECT_FALSE(processor->disconnect({"gain", "out", "second", "in"}).isError());
    EXPECT_EQ(consumers("Gain", "gain"), 1);
    EXPECT_EQ(
        processor->getNodeMap().at(ElementIdHashedString("Viewer", "second"))->connections.size(),
        0u);
}

// Asking about a node that is not a root throws with the message checked; the Source root answers
// false.
TEST_F(EditingTest, RootRunsAreAskedOnlyOfRootNodes) {
    Node* gain = processor->findNode(ElementIdHashedString("Gain", "gain"));
    EXPECT_THAT(thrownMessage([&] { processor->rootNodeWantsRun(gain); }),
                HasSubstr("Can haz no RootNode"));
    EXPECT_FALSE(
        processor->rootNodeWantsRun(processor->findNode(ElementIdHashedString("Source", "root"))));
}

// A value the node does not know, unheard, does not disturb the run. rows set to -1 makes the next
// run fail with a message naming rows.
TEST_F(EditingTest, AnUnconnectedNodeGetsItsMessagesDirectly) {
    ASSERT_FALSE(processor->addNode("Source", "alone").isError());
    ASSERT_FALSE(processor->setRenderTargets({"alone"}).isError());
    const ElementIdHashedString alone("Source", "alone");
    manager->getParameterStore().setParameter(alone, NamedValue("unheard", 1));
    EXPECT_FALSE(manager->singleRun("").isError());
    manager->getParameterStore().setParameter(alone, NamedValue("rows", -1));
    const ErrorValue rejected = manager->singleRun("");
    EXPECT_TRUE(rejected.isError());
    EXPECT_THAT(rejected.getMsg(), HasSubstr("rows"));
}

// The runtime does not ask a node again for a value it answered as unknown;
// the nodes that know the name still get every stored value of it in every
// frame, whether stored for them or for every node.
TEST_F(EditingTest, StoredValuesReachTheNodesThatKnowThemInEveryFrame) {
    ASSERT_FALSE(processor->setRenderTargets({"view"}).isError());
    auto* meta =
        dynamic_cast<MetaNode*>(processor->findNode(ElementIdHashedString("Gain", "gain")));
    ASSERT_NE(meta, nullptr);
    auto& gain = dynamic_cast<kestrune_test::GainNode&>(*meta->getCpuNode());
    const ElementIdHashedString everyNode("*", "*");
    // 3.0 comes twice to check that a value equal to the last one is still delivered. gain.gain is
    // set to 1.0 after each frame, so only a fresh delivery in the next frame can bring the value
    // back.
    const double values[] = {3.0, 3.0, 5.0, 0.5};
    for (double value : values) {
        SCOPED_TRACE(value);
        manager->getParameterStore().setParameter(everyNode, NamedValue("gain", value));
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_FALSE(manager->singleRun("").isError());
            EXPECT_EQ(gain.gain.get(), value);
            gain.gain = 1.0;
        }
    }
    // After the reset no stored value is left, so the node gets 2.0 from the description again in
    // every frame.
    manager->getParameterStore().resetParameter(everyNode, "gain");
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_FALSE(manager->singleRun("").isError());
        EXPECT_EQ(gain.gain.get(), 2.0) << "the description's value, frame " << frame;
        gain.gain = 1.0;
    }
}

// The reset action sees the stored 3.0 and leaves the node initialised; an unknown id gives an
// error naming its ElementID.
TEST_F(EditingTest, ActionsSeeTheStoredParameters) {
    const ElementIdHashedString gainId("Gain", "gain");
    manager->getParameterStore().setParameter(gainId, NamedValue("gain", 3.0));
    EXPECT_FALSE(processor->executeNodeAction(gainId, "reset").isError());
    auto* meta = dynamic_cast<MetaNode*>(processor->findNode(gainId));
    ASSERT_NE(meta, nullptr);
    auto& gain = dynamic_cast<kestrune_test::GainNode&>(*meta->getCpuNode());
    EXPECT_EQ(gain.gain.get(), 3.0);
    EXPECT_TRUE(gain.initialised);
    EXPECT_EQ(processor->executeNodeAction(ElementIdHashedString("Gain", "zzz"), "reset").getMsg(),
              "Node 'ElementID(Gain:zzz)' not found.");
}

// With preflight set, process fills preflightResults with one entry per target, keyed
// "instance.port"; the view's entry is 3 x 2 with 3 colours. A normal process clears the results
// again.
TEST_F(EditingTest, PreflightReportsTheSizesOfImageTargets) {
    ASSERT_FALSE(processor->setRenderTargets({"view", "root"}).isError());
    ImageDefinition def;
    def.preflight = true;
    ASSERT_FALSE(processor->process(def).isError());
    ASSERT_EQ(processor->preflightResults.size(), 2u);
    const PreflightResult view = processor->preflightResults.at("view.out");
    EXPECT_EQ(view.width, 3);
    EXPECT_EQ(view.height, 2);
    EXPECT_EQ(view.colours, 3);
    ASSERT_FALSE(processor->process(ImageDefinition()).isError());
    EXPECT_TRUE(processor->preflightResults.empty());
}

// plain is a ProcessorIpGraph made directly. It shares the manager's node factory, lumalu factory
// and parameter store but has its own data sources, parameter table and scripts, and its nodes are
// not MetaNodes. Both processors run the same description and must give images of 200 in every
// sample, while the manager's viewer stays a CPU-only MetaNode.
TEST_F(EditingTest, PlainAndMetaProcessorsGiveTheSameImages) {
    DataSourcePluginManager dataSourcePlugins;
    DataSourceFactory dataSources(&dataSourcePlugins);
    DataSourceParameterTable table;
    ScriptManager scripts;
    ProcessorIpGraph plain(&manager->getNodeFactory(), &dataSources, &manager->getLumaluFactory(),
                           &manager->getParameterStore(), &table, &scripts, nullptr, nullptr,
                           nullptr, nullptr, Brovik::ImgAlignment(),
                           Oxel::Memory::StandardMemAllocator());
    TiXmlDocument document;
    document.Parse(kestrune_test::rootGainViewGraph(2, 3, 100, "2.0").c_str());
    std::vector<std::string> errors;
    ASSERT_TRUE(plain.parseXml(document.RootElement(), errors));
    ASSERT_FALSE(plain.setRenderTargets({"view"}).isError());
    ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
    ASSERT_FALSE(plain.process(ImageDefinition()).isError());
    ASSERT_FALSE(manager->singleRun("").isError());

    const ElementIdHashedString view("Viewer", "view");
    Node* plainView = plain.findNode(view);
    auto* metaView = dynamic_cast<MetaNode*>(processor->findNode(view));
    ASSERT_NE(metaView, nullptr);
    EXPECT_EQ(dynamic_cast<MetaNode*>(plainView), nullptr);
    EXPECT_EQ(metaView->getRenderMode(), MetaNode::RenderCpu);
    EXPECT_EQ(metaView->getGpuNode(), nullptr);
    const auto& plainImage = dynamic_cast<NodePortOutImg&>(*plainView->getOutPort("out")).image;
    const auto& metaImage = dynamic_cast<NodePortOutImg&>(*metaView->getOutPort("out")).image;
    EXPECT_TRUE(kestrune_test::allSamplesAre(plainImage, 200));
    EXPECT_TRUE(kestrune_test::allSamplesAre(metaImage, 200));
    EXPECT_EQ(plainImage.color(0).cols(), metaImage.color(0).cols());
}

}  // namespace
