/*
 * Tests the viewer plug-in's answers for each type and for an unknown one, with the case-sensitive
 * lookup included. It checks a CPU viewer in a Graph sharing its producer's planes and metadata.
 * It also checks the failure text of an unconnected viewer. The value viewers are checked for
 * handing their input on, making the ValueViewer sensor, rejecting messages and throwing on
 * unknown port names.
 */
#include "nodes/viewer/ViewerPlugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "framework/GpuContext.h"
#include "framework/PerformanceSensor.h"
#include "framework/PluginManager.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixturePlugin.h"
#include "framework/tests/support/PortHostNode.h"
#include "graph/Graph.h"
#include "graph/NodeFactory.h"
#include "nodes/viewer/ValueViewerCpuNodes.h"
#include "nodes/viewer/ViewerCpuNode.h"

namespace {

using kestrune_test::thrownMessage;
using ::testing::ElementsAre;

TEST(ViewerPlugin, AnswersForItsFourTypes) {
    ViewerPlugin plugin;
    EXPECT_EQ(plugin.getFeatureLevel(), 5);
    std::vector<std::string> types;
    for (const char* type : plugin.getNodeTypes()) {
        types.push_back(type);
    }
    EXPECT_THAT(types,
                ElementsAre("Viewer", "ValueViewer", "ValueVectorViewer", "ValueDataViewer"));

    // A zero major version marks the lowercase "viewer", which must be unknown: lookup is
    // case-sensitive.
    const struct {
        const char* type;
        uint32_t version[4];
    } cases[] = {
        {"Viewer", {1, 0, 0, 1}},
        {"ValueViewer", {1, 0, 1, 1}},
        {"ValueVectorViewer", {1, 0, 1, 2}},
        {"ValueDataViewer", {1, 0, 1, 1}},
        {"viewer", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const bool known = c.version[0] != 0;
        // Pre-filled with 9s so the check proves getVersion writes zeros for the unknown type
        // instead of leaving the values alone.
        uint32_t version[4] = {9, 9, 9, 9};
        plugin.getVersion(c.type, version[0], version[1], version[2], version[3]);
        EXPECT_THAT(version, ElementsAre(c.version[0], c.version[1], c.version[2], c.version[3]));
        EXPECT_EQ(plugin.hasCpu(c.type), known);
        // Only "Viewer" has a GPU creator in the plug-in's table.
        const bool gpu = std::string(c.type) == "Viewer";
        EXPECT_EQ(plugin.hasGpu(c.type), gpu);
        // A fresh context per case, used only to ask for GPU nodes.
        vandor::GpuContext context("none");
        std::unique_ptr<Node> gpuNode(
            plugin.createGpuNode(c.type, ElementIdHashedString(c.type, "v"), &context));
        EXPECT_EQ(gpuNode != nullptr, gpu);
        EXPECT_FALSE(plugin.canBeDisabled(c.type));
        EXPECT_THAT(plugin.getDescription(c.type), ElementsAre("Viewer"));
        std::vector<std::string> ins;
        std::vector<std::string> outs;
        plugin.getPortNames(c.type, ins, outs);
        EXPECT_EQ(ins, known ? std::vector<std::string>{"in"} : std::vector<std::string>{});
        EXPECT_EQ(outs, known ? std::vector<std::string>{"out"} : std::vector<std::string>{});
        // A null allocator is enough to create every CPU node.
        std::unique_ptr<Node> node(plugin.createCpuNode(c.type, ElementIdHashedString(c.type, "v"),
                                                        Brovik::ImgAlignment(), nullptr));
        EXPECT_EQ(node != nullptr, known);
        MessageDeclarationMap parameters;
        plugin.getParameters(c.type, parameters);
        EXPECT_TRUE(parameters.empty());
    }
    // Unknown parameter names get no allowed values and a null default.
    EXPECT_TRUE(plugin.getAllowedValues("Viewer", "x").empty());
    EXPECT_EQ(plugin.getParameterDefault("Viewer", "x"), nullptr);
}

TEST(Viewer, SharesTheProducersPlanesAndMetadata) {
    kestrune_test::startLogCapture();
    PluginManager plugins;
    // The fixture plug-in supplies the "Source" type that feeds the viewer.
    ASSERT_FALSE(plugins.loadPlugins(new kestrune_test::FixturePlugin()).isError());
    ASSERT_FALSE(plugins.loadPlugins(new ViewerPlugin()).isError());
    NodeFactory factory(&plugins);
    // With the GPU off, the viewer's meta node holds only a CPU node.
    factory.setGpuEnabled(false);
    std::unique_ptr<MetaNode> source;
    std::unique_ptr<MetaNode> viewer;
    ASSERT_FALSE(
        factory.createMetaNode("Source", "source", nullptr, Brovik::ImgAlignment(), nullptr, source)
            .isError());
    ASSERT_FALSE(
        factory.createMetaNode("Viewer", "view", nullptr, Brovik::ImgAlignment(), nullptr, viewer)
            .isError());
    ASSERT_NE(viewer->getCpuNode(), nullptr);
    EXPECT_EQ(viewer->getGpuNode(), nullptr);

    Graph graph;
    graph.connect(source.get(), "out", viewer.get(), "in");
    auto& produced = dynamic_cast<NodePortOutImg&>(*source->getOutPort("out"));
    produced.metaData.set(new MetaDatum("Take", std::string("A001")));
    NodeProcessInfo info;
    // Pulling "out" on the viewer processes the source and then the viewer, once each, hence a
    // count of 2.
    graph.process(viewer.get(), "out", &info);
    EXPECT_EQ(graph.processedCount, 2);

    auto& shown = dynamic_cast<NodePortOutImg&>(*viewer->getOutPort("out"));
    EXPECT_FALSE(shown.dirty);
    EXPECT_EQ(shown.metaData.count("Take"), 1);
    // Writing into the producer's planes after processing shows up in the viewer's image, so the
    // planes are shared rather than copied.
    produced.image.color(1).row(2)[3] = 4321;
    EXPECT_EQ(shown.image.color(1).row(2)[3], 4321);
}

TEST(Viewer, UnlinkedInputNamesTheNode) {
    kestrune_test::startLogCapture();
    ViewerCpuNode viewer(ElementIdHashedString("Viewer", "v"), Brovik::ImgAlignment(), nullptr);
    EXPECT_EQ(viewer.inPort.dataAccessPolicy, DataAccessPropagate);
    // Drops log lines from construction, so only the failure's line is compared.
    kestrune_test::takeLoggedTexts();
    EXPECT_EQ(thrownMessage([&] { viewer.process(&viewer.outPort, nullptr); }),
              "Processing failed in node ElementID(Viewer:v)\n  - Node port in is not connected");
    EXPECT_THAT(kestrune_test::takeLoggedTexts(),
                ElementsAre("ElementID(Viewer:v)::process failed: Node port in is not connected"));
}

// Feeds a value viewer from an out port of the payload type.
template <class Payload>
struct ValueFeed {
    // The host answers lookups of "out" with the feed's port. host is declared first because out
    // takes its address.
    ValueFeed() { host.answer("out", &out); }
    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutValue<Payload> out{&host, "out"};
};

TEST(ValueViewers, PassTheirValuesOn) {
    kestrune_test::startLogCapture();
    PerformanceMonitor monitor;
    ValueViewerCpuNode fps(ElementIdHashedString("ValueViewer", "fps"));
    // The monitor is set before the first process, because init builds the sensor on it at the
    // node's first frame.
    fps.performanceMonitor = &monitor;
    ValueFeed<double> rate;
    rate.out.setValue(25.0);
    fps.inPort.connect(&rate.out);
    fps.process(&fps.outPort, nullptr);
    EXPECT_EQ(fps.outPort.value, 25.0);
    EXPECT_FALSE(fps.outPort.dirty);
    ASSERT_NE(fps.getSensor(), nullptr);
    // The sensor takes the node's instance name, "fps", not its type.
    EXPECT_EQ(fps.getSensor()->getName(), "fps");
    // Creating the sensor registers exactly one sensor with the monitor.
    ASSERT_EQ(monitor.sensors().size(), 1u);
    // Nothing enables the sensor, so it keeps its initial values.
    EXPECT_EQ(fps.getSensor()->getValue(), 0.0);

    ValueVectorViewerCpuNode<std::pair<double, double>> curve(
        ElementIdHashedString("ValueVectorViewer", "curve"));
    ValueFeed<std::vector<std::pair<double, double>>> points;
    // Two points, handed on as the same vector.
    points.out.setValue({{0.0, 1.0}, {2.0, 3.0}});
    curve.inPort.connect(&points.out);
    curve.process(&curve.outPort, nullptr);
    EXPECT_EQ(curve.outPort.value, points.out.value);
    // Unlike ValueViewer, which propagates, the vector viewer only reads its input.
    EXPECT_EQ(curve.inPort.dataAccessPolicy, DataAccessRead);

    ValueDataViewerCpuNode table(ElementIdHashedString("ValueDataViewer", "table"));
    ValueFeed<VariantValueTableData> data;
    // Two values in the column make two rows in the table.
    ASSERT_FALSE(data.out.value.addColumn("red", std::vector<int>{1, 2}).isError());
    table.inPort.connect(&data.out);
    table.process(&table.outPort, nullptr);
    EXPECT_EQ(table.outPort.value.getRowCount(), 2);
}

TEST(ValueViewers, KnowNoMessageAndOnlyTheirPorts) {
    kestrune_test::startLogCapture();
    ValueViewerCpuNode fps(ElementIdHashedString("ValueViewer", "fps"));
    // An unknown message comes back as a result, while unknown ports and an unconnected input
    // throw.
    const Node::MsgResult answer = fps.receiveMsg(NamedValue("gain", 1.0));
    EXPECT_EQ(answer.returnType, Node::UnknownMessage);
    EXPECT_EQ(answer.getMsg(), "ElementID(ValueViewer:fps): unknown message type 'gain'");
    EXPECT_EQ(thrownMessage([&] { fps.getOutPort("x"); }),
              "Out port with ID 'x' not found in node ElementID(ValueViewer:fps)");
    // The in-port message names no node, unlike the out-port one.
    EXPECT_EQ(thrownMessage([&] { fps.getInPort("x"); }), "In port with ID 'x' not found");
    EXPECT_EQ(thrownMessage([&] { fps.process(&fps.outPort, nullptr); }),
              "Processing failed in node ElementID(ValueViewer:fps)\n  - Node port in is not "
              "connected");
}

}  // namespace
