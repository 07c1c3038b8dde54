/*
 * Tests the meta-graph processor on a graph that mixes CPU and GPU nodes. A CPU-only Ramp feeds a
 * viewer running on the GPU, which feeds a viewer held on the CPU. cpuRun renders the same
 * description with GPU use off to get the expected pixels, and each GPU run is compared with it.
 * The tests check transition nodes on the viewers' inputs and how edits add and remove them. They
 * also check that GPU targets are read back for collectors and preflights and that textures are
 * gone once the manager is destroyed.
 */
#include "graph/ProcessorMetaGraph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <boost/make_shared.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/NodeImgProcRoot.h"
#include "framework/NodeParameter.h"
#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodePortTexture.h"
#include "framework/NodeTypeInterface.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixturePlugin.h"
#include "framework/tests/support/GpuTest.h"
#include "graph/MetaNode.h"
#include "graph/OutputDispatch.h"
#include "graph/RenderManager.h"
#include "graph/RenderOutput.h"
#include "graph/TransitionNode.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Type "Ramp": "colours" (int, default 3) planes of 5 x 7 samples, each one different.
class RampNode : public NodeImgProcRootMonadic {
public:
    using NodeImgProcRootMonadic::NodeImgProcRootMonadic;
    void inputManagerAttached() override {}
    bool wantsRun() override { return true; }

    // The default "3" is given as text; rampGraph sets the value through the colours param.
    NodeParameter<int> colours{parameters, "colours", "3"};

protected:
    // Fills colours planes of 5 rows by 7 columns with 20000 * c + 100 * y + x + 1, so no two
    // samples of up to three planes are equal. For example plane 1, row 2, column 3 holds 20000 +
    // 200 + 3 + 1 = 20204, and the + 1 keeps every sample above 0.
    void compute(NodePortOut*, const NodeProcessInfo*) override {
        Image& image = produceImage(outPort, colours, 5, 7);
        for (int32_t c = 0; c < image.colors(); ++c) {
            for (int32_t y = 0; y < image.rows(); ++y) {
                for (int32_t x = 0; x < image.cols(); ++x) {
                    image.color(c)(y, x) = static_cast<unsigned short>(20000 * c + 100 * y + x + 1);
                }
            }
        }
    }
};

// Registers the Ramp node type under the plug-in name Ramps.
class RampPlugin : public NodePluginInterfaceConfigured {
public:
    RampPlugin() {
        name = "Ramps";
        addNodeInterface(std::make_unique<NodeTypeInterface<RampNode>>("Ramp"));
    }
    int getFeatureLevel() const override { return 7; }
};

// ramp (CPU only) -> gpu (a viewer on the GPU) -> view (a viewer kept on the CPU).
std::string rampGraph(int colours) {
    // view's rendermode cpu keeps it on the CPU even with a GPU window, so the image goes to the
    // GPU at gpu and back at view.
    return "<ipgraph>\n"
           "  <node id=\"ramp\" type=\"Ramp\"><param name=\"colours\" value=\"" +
           std::to_string(colours) +
           "\"/></node>\n"
           "  <node id=\"gpu\" type=\"Viewer\"><connection parent=\"ramp\"/></node>\n"
           "  <node id=\"view\" type=\"Viewer\">\n"
           "    <param name=\"rendermode\" value=\"cpu\"/>\n"
           "    <connection parent=\"gpu\"/>\n"
           "  </node>\n"
           "</ipgraph>\n";
}

// Ids of the two viewers in rampGraph.
const ElementIdHashedString kView("Viewer", "view");
const ElementIdHashedString kGpu("Viewer", "gpu");

// Flattens an image plane by plane and row by row, so a comparison covers every sample in a fixed
// order. For example 3 colours give 3 x 5 x 7 = 105 samples.
std::vector<unsigned short> samples(const NodePortOutImg::Image& image) {
    std::vector<unsigned short> all;
    for (int32_t c = 0; c < image.colors(); ++c) {
        for (int32_t y = 0; y < image.rows(); ++y) {
            all.insert(all.end(), image.color(c).row(y), image.color(c).row(y) + image.cols());
        }
    }
    return all;
}

// Keeps the images of the frames handed to it.
class KeepingCollector : public OutputImageCollector {
public:
    // Copies the image map of each frame it is handed; the other arguments go unused.
    void collect(OutImages& images, const OutputRequest&, JobScriptRunner*, const std::string&,
                 int32_t) override {
        kept.push_back(images.images);
    }
    std::vector<std::map<std::string, Brovik::img<unsigned short>>> kept;
};

class MetaGraphGpuSwitchTest : public kestrune_test::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        kestrune_test::startLogCapture();
    }

    // With a window, GPU implementations are made and used; without, the
    // decoder's CPU road.
    static std::unique_ptr<RenderManager> makeManager(vandor::GpuContext* window) {
        // GPU use is set the same way in both the manager and its node factory, and the window is
        // passed even when null.
        auto manager = std::make_unique<RenderManager>();
        manager->setGpuEnabled(window != nullptr);
        manager->getNodeFactory().setGpuEnabled(window != nullptr);
        manager->setGpuWindow(window);
        EXPECT_FALSE(manager->initialize(1, Oxel::Memory::StandardMemAllocator()).isError());
        PluginManager& plugins = manager->getPluginManager();
        EXPECT_FALSE(plugins.loadPlugins(new kestrune_test::FixturePlugin()).isError());
        EXPECT_FALSE(plugins.loadPlugins(new ViewerPlugin()).isError());
        EXPECT_FALSE(plugins.loadPlugins(new RampPlugin()).isError());
        EXPECT_FALSE(manager->startThreadPool().isError());
        return manager;
    }

    // Runs one frame and returns the samples of view's out image. If that port is not an image
    // port, an expectation fails and an empty list comes back.
    static std::vector<unsigned short> runView(RenderManager& manager) {
        const ErrorValue run = manager.singleRun("");
        EXPECT_FALSE(run.isError()) << run.getMsg();
        auto* port = dynamic_cast<NodePortOutImg*>(manager.getNode(kView)->getOutPort("out"));
        EXPECT_NE(port, nullptr);
        return port != nullptr ? samples(port->image) : std::vector<unsigned short>();
    }

    // The reference pixels: the same description with GPU use off, so every node runs on the CPU.
    static std::vector<unsigned short> cpuRun(int colours) {
        std::unique_ptr<RenderManager> manager = makeManager(nullptr);
        EXPECT_FALSE(manager->setXmlData(rampGraph(colours).c_str()).isError());
        EXPECT_FALSE(manager->setRenderTargets({"view"}).isError());
        return runView(*manager);
    }

    // dynamic_cast to a reference throws std::bad_cast when the processor is not a
    // ProcessorMetaGraph.
    static ProcessorMetaGraph& processorOf(RenderManager& manager) {
        return dynamic_cast<ProcessorMetaGraph&>(*manager.getProcessor(0));
    }

    // Instance names of the transition nodes the processor holds at this moment, such as
    // "Viewer_gpu_in" for gpu's in port.
    static std::vector<std::string> transitionNames(RenderManager& manager) {
        std::vector<std::string> names;
        for (const auto& transition : processorOf(manager).getTransitions().transitionNodes()) {
            names.push_back(transition->getId().getInstanceName());
        }
        return names;
    }
};

// For one and three colours, two frames in a row give the CPU pixels, with one transition on each
// viewer's input. gpu runs on the GPU, and its texture has one plane for one colour but four for
// three.
TEST_F(MetaGraphGpuSwitchTest, CpuGpuCpuFramesReturnTheCpuPixels) {
    for (int colours : {1, 3}) {
        SCOPED_TRACE(colours);
        const std::vector<unsigned short> expected = cpuRun(colours);
        // Five rows of seven samples per colour, 35 in all for each colour.
        ASSERT_EQ(expected.size(), static_cast<size_t>(colours * 35));

        std::unique_ptr<RenderManager> manager = makeManager(&context);
        ASSERT_EQ(manager->setXmlData(rampGraph(colours).c_str()).getMsg(), "");
        ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
        EXPECT_THAT(transitionNames(*manager),
                    UnorderedElementsAre("Viewer_gpu_in", "Viewer_view_in"));
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(runView(*manager), expected);
        }
        auto& gpu = dynamic_cast<MetaNode&>(*manager->getNode(kGpu));
        EXPECT_EQ(gpu.getRenderMode(), MetaNode::RenderGpu);
        const auto& shown = dynamic_cast<NodePortOutTexture&>(*gpu.getOutPort("out"));
        EXPECT_EQ(shown.texture.getPlanes(), colours == 1 ? 1 : 4);
        EXPECT_EQ(dynamic_cast<MetaNode&>(*manager->getNode(kView)).getRenderMode(),
                  MetaNode::RenderCpu);
    }
}

TEST_F(MetaGraphGpuSwitchTest, EditsInsertAndRemoveTransitions) {
    const std::vector<unsigned short> expected = cpuRun(3);
    std::unique_ptr<RenderManager> manager = makeManager(&context);
    ASSERT_FALSE(manager->setXmlData(rampGraph(3).c_str()).isError());
    ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
    ProcessorMetaGraph& processor = processorOf(*manager);
    Graph& graph = processor.getGraph();
    // idFor gives the id of the transition on view's in port, so the graph can be searched for it
    // directly.
    const ElementIdHashedString viewIn = TransitionNode::idFor(kView, "in");
    ASSERT_NE(graph.findNode(viewIn), nullptr);

    // Without the gpu-to-view link, view's transition leaves both the transition list and the
    // graph.
    ASSERT_FALSE(processor.disconnect({"gpu", "out", "view", "in"}).isError());
    EXPECT_THAT(transitionNames(*manager), ElementsAre("Viewer_gpu_in"));
    EXPECT_EQ(graph.findNode(viewIn), nullptr);

    // A CPU producer feeding a node with a GPU implementation: the image
    // passes through the new transition while the viewer stays on the CPU.
    ASSERT_FALSE(processor.connect({"ramp", "out", "view", "in"}).isError());
    EXPECT_THAT(transitionNames(*manager), UnorderedElementsAre("Viewer_gpu_in", "Viewer_view_in"));
    EXPECT_EQ(runView(*manager), expected);

    // The consumer goes, and its transition with it.
    ASSERT_FALSE(processor.deleteNode("Viewer", "gpu").isError());
    EXPECT_THAT(transitionNames(*manager), ElementsAre("Viewer_view_in"));
    EXPECT_EQ(graph.findNode(TransitionNode::idFor(kGpu, "in")), nullptr);
    EXPECT_EQ(runView(*manager), expected);

    // The producer goes: the viewer is left without input, not with a
    // transition from a node that is gone.
    ASSERT_FALSE(processor.deleteNode("Ramp", "ramp").isError());
    EXPECT_THAT(transitionNames(*manager), IsEmpty());
    EXPECT_EQ(graph.findNode(viewIn), nullptr);
    auto& view = dynamic_cast<MetaNode&>(*manager->getNode(kView));
    // Both of view's implementations have lost their input, and the run after that fails.
    for (Node* implementation : {view.getCpuNode(), view.getGpuNode()}) {
        EXPECT_EQ(implementation->getInPort("in")->connectedPort, nullptr);
    }
    EXPECT_TRUE(manager->singleRun("").isError());

    // A new description starts from its own connections.
    ASSERT_FALSE(manager->setXmlData(rampGraph(3).c_str()).isError());
    ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
    EXPECT_THAT(transitionNames(*manager), UnorderedElementsAre("Viewer_gpu_in", "Viewer_view_in"));
    EXPECT_EQ(runView(*manager), expected);
}

// Both viewers are targets. The collector gets one frame in which gpu.out is read back from the
// texture and view.out is taken as is, both equal to the CPU pixels. The render output signal
// receives the texture first and the image second.
TEST_F(MetaGraphGpuSwitchTest, GpuTargetsAreReadBackForCollectorsAndSizedForPreflights) {
    const std::vector<unsigned short> expected = cpuRun(3);
    std::unique_ptr<RenderManager> manager = makeManager(&context);
    ASSERT_FALSE(manager->setXmlData(rampGraph(3).c_str()).isError());
    // "gpu" works on the GPU, "view" on the CPU.
    ASSERT_FALSE(manager->setRenderTargets({"gpu", "view"}).isError());
    ProcessorMetaGraph& processor = processorOf(*manager);
    auto collector = boost::make_shared<KeepingCollector>();
    ASSERT_FALSE(processor.setOutImages(collector).isError());
    RenderOutputSignal signal;
    std::vector<uint32_t> shownTextures;
    // Checks each output set as it is sent and records the id of the texture shown.
    signal.connect([&](RenderOutputSet& set) {
        ASSERT_EQ(set.outputs.size(), 2u);
        auto* texture = dynamic_cast<TextureRenderOutput*>(set.outputs[0].get());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->type, DataType(DataType::Texture, 0));
        shownTextures.push_back(texture->payload.getId());
        EXPECT_NE(dynamic_cast<ImageRenderOutput*>(set.outputs[1].get()), nullptr);
    });
    processor.setRenderOutputSignal(&signal);

    ASSERT_EQ(manager->singleRun("").getMsg(), "");
    ASSERT_EQ(collector->kept.size(), 1u);
    const auto& images = collector->kept[0];
    ASSERT_EQ(images.count("gpu.out"), 1u);
    // The four planes of the texture come back as three colours.
    EXPECT_EQ(images.at("gpu.out").colors(), 3);
    EXPECT_EQ(samples(images.at("gpu.out")), expected);
    EXPECT_EQ(samples(images.at("view.out")), expected);
    const auto& gpuOut =
        dynamic_cast<NodePortOutTexture&>(*manager->getNode(kGpu)->getOutPort("out"));
    EXPECT_THAT(shownTextures, ElementsAre(gpuOut.texture.getId()));

    // A preflight run reaches no collector, so kept stays at one. It sizes the GPU target by its
    // texture, 7 x 5 with 4 planes, and the CPU target as 7 x 5 with 3 colours.
    ImageDefinition preflight;
    preflight.preflight = true;
    ASSERT_FALSE(processor.process(preflight).isError());
    EXPECT_EQ(collector->kept.size(), 1u);
    ASSERT_EQ(processor.preflightResults.size(), 2u);
    const PreflightResult gpu = processor.preflightResults.at("gpu.out");
    EXPECT_EQ(std::vector<int32_t>({gpu.width, gpu.height, gpu.colours}),
              std::vector<int32_t>({7, 5, 4}));
    const PreflightResult view = processor.preflightResults.at("view.out");
    EXPECT_EQ(std::vector<int32_t>({view.width, view.height, view.colours}),
              std::vector<int32_t>({7, 5, 3}));
}

// The texture gpu rendered into exists while the manager lives. Once the manager is destroyed and
// the context is current again, glIsTexture no longer knows the name, so the manager deleted it
// while going down.
TEST_F(MetaGraphGpuSwitchTest, TexturesAreFreedBeforeTheContextIsReleased) {
    std::unique_ptr<RenderManager> manager = makeManager(&context);
    ASSERT_FALSE(manager->setXmlData(rampGraph(3).c_str()).isError());
    ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
    ASSERT_EQ(manager->singleRun("").getMsg(), "");
    const GLuint texture =
        dynamic_cast<NodePortOutTexture&>(*manager->getNode(kGpu)->getOutPort("out"))
            .texture.getId();
    ASSERT_EQ(glIsTexture(texture), GL_TRUE);
    manager.reset();
    ASSERT_FALSE(context.makeContextCurrent().isError());
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
}

}  // namespace
