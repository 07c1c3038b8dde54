#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/GpuImageTransfer.h"
#include "framework/NodeImgProcRoot.h"
#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodeTypeInterface.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/GpuTest.h"
#include "framework/tests/support/PortHostNode.h"
#include "graph/MetaNode.h"
#include "graph/ProcessorMetaGraph.h"
#include "graph/RenderManager.h"
#include "nodes/bayer/BayerSensorPlugin.h"
#include "nodes/bayer/DeBayeringGpuNode.h"
#include "nodes/bayer/tests/BayerScenes.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace {

using bayer_test::Image;
using ::testing::UnorderedElementsAre;

constexpr int32_t kRows = 48;
constexpr int32_t kCols = 64;

// Every sample different and spread over the 16-bit range.
Image mosaic() {
    Image image = bayer_test::makeImage(1, kRows, kCols);
    bayer_test::fillAll(image, [](int32_t r, int32_t c) {
        return static_cast<uint16_t>((r * 7919 + c * 104729) % 65536);
    });
    return image;
}

// Type "Mosaic": a CPU-only root that gives the mosaic above.
class MosaicNode : public NodeImgProcRootMonadic {
public:
    using NodeImgProcRootMonadic::NodeImgProcRootMonadic;
    void inputManagerAttached() override {}
    bool wantsRun() override { return true; }

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {
        produceImage(outPort, 1, kRows, kCols).copy(mosaic());
    }
};

class MosaicPlugin : public NodePluginInterfaceConfigured {
public:
    MosaicPlugin() {
        name = "Mosaics";
        addNodeInterface(std::make_unique<NodeTypeInterface<MosaicNode>>("Mosaic"));
    }
    int getFeatureLevel() const override { return 7; }
};

const char* const kGraph =
    "<ipgraph>\n"
    "  <node id=\"mosaic\" type=\"Mosaic\"/>\n"
    "  <node id=\"debayer\" type=\"debayering\">\n"
    "    <param name=\"pattern\" value=\"rggb\"/>\n"
    "    <connection parent=\"mosaic\"/>\n"
    "  </node>\n"
    "  <node id=\"view\" type=\"Viewer\">\n"
    "    <param name=\"rendermode\" value=\"cpu\"/>\n"
    "    <connection parent=\"debayer\"/>\n"
    "  </node>\n"
    "</ipgraph>\n";

// Mesa keeps caches that the driver's globals point to. When the last context
// goes, the driver is unloaded and the leak checker takes what those globals
// held for leaks; a reference held for the rest of the process keeps them
// reachable. RTLD_NOLOAD loads nothing new.
void keepGlDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name != nullptr && std::strstr(name, "_dri.so") != nullptr) {
                static_cast<void>(dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
            }
            return 0;
        },
        nullptr);
}

class BayerGpuGraphTest : public kestrune_test::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        keepGlDriverLoaded();
        kestrune_test::startLogCapture();
    }
    void TearDown() override { kestrune_test::takeLoggedTexts(); }

    // What the debayering GPU node gives for the mosaic on its own.
    Image nodeResult() {
        kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
        NodePortOutTexture source{&host, &context, "out"};
        host.answer("out", &source);
        const Image in = mosaic();
        EXPECT_FALSE(vandor::prepareTextureFor(source.texture, &context, in).isError());
        EXPECT_FALSE(vandor::uploadImage(in, source.texture).isError());
        DeBayeringGpuNode node(ElementIdHashedString("debayering", "alone"), &context);
        node.inPort.connect(&source);
        EXPECT_EQ(node.receiveMsg(NamedValue("pattern", std::string("rggb"))).returnType,
                  Node::Handled);
        node.process(&node.outPort, nullptr);
        Image out = bayer_test::makeImage(3, kRows, kCols);
        EXPECT_FALSE(vandor::downloadImage(node.outPort.texture, out).isError());
        return out;
    }
};

// CPU root, GPU debayering, CPU viewer: the meta graph puts a transition on
// each side of the GPU node and the viewer gets the node's own pixels.
TEST_F(BayerGpuGraphTest, GpuDebayeringBetweenCpuNodesGivesTheNodesPixels) {
    const Image expected = nodeResult();

    RenderManager manager;
    manager.setGpuEnabled(true);
    manager.getNodeFactory().setGpuEnabled(true);
    manager.setGpuWindow(&context);
    ASSERT_FALSE(manager.initialize(1, Oxel::Memory::StandardMemAllocator()).isError());
    PluginManager& plugins = manager.getPluginManager();
    ASSERT_FALSE(plugins.loadPlugins(new MosaicPlugin()).isError());
    ASSERT_FALSE(plugins.loadPlugins(new BayerSensorPlugin()).isError());
    ASSERT_FALSE(plugins.loadPlugins(new ViewerPlugin()).isError());
    ASSERT_FALSE(manager.startThreadPool().isError());
    ASSERT_EQ(manager.setXmlData(kGraph).getMsg(), "");
    ASSERT_FALSE(manager.setRenderTargets({"view"}).isError());

    auto& processor = dynamic_cast<ProcessorMetaGraph&>(*manager.getProcessor(0));
    std::vector<std::string> transitions;
    for (const auto& transition : processor.getTransitions().transitionNodes()) {
        transitions.push_back(transition->getId().getInstanceName());
    }
    EXPECT_THAT(transitions, UnorderedElementsAre("debayering_debayer_in", "Viewer_view_in"));

    for (int frame = 0; frame < 2; ++frame) {
        const ErrorValue run = manager.singleRun("");
        ASSERT_FALSE(run.isError()) << run.getMsg();
        auto* shown = dynamic_cast<NodePortOutImg*>(
            manager.getNode(ElementIdHashedString("Viewer", "view"))->getOutPort("out"));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(bayer_test::samePlanes(shown->image, expected)) << frame;
    }
    // The parameters, "rendermode" among them, reach the nodes with the first frame.
    auto& debayer =
        dynamic_cast<MetaNode&>(*manager.getNode(ElementIdHashedString("debayering", "debayer")));
    EXPECT_EQ(debayer.getRenderMode(), MetaNode::RenderGpu);
    EXPECT_EQ(dynamic_cast<MetaNode&>(*manager.getNode(ElementIdHashedString("Viewer", "view")))
                  .getRenderMode(),
              MetaNode::RenderCpu);
}

}  // namespace
