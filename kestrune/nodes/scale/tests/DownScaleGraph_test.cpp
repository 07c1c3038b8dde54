/*
 * Runs a three-node graph end to end: an image input feeds a DownScale node set to the HD workflow
 * with aspect 1_78, and a viewer exposes the result on its out port. makeManager prepares a
 * CPU-only render manager with one processor and the three plug-ins the graph names, and returns
 * null at the first step that fails. The test then loads the XML, picks view.out as the render
 * target and pushes a raw 16-bit, three-plane frame through the input node's parameters. Two runs
 * check that the output size holds and that a new frame reaches the output.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MemAllocator.h"
#include "graph/RenderManager.h"
#include "nodes/input/ImageInput.h"
#include "nodes/input/ImageInputPlugin.h"
#include "nodes/scale/DownScaleNodesPlugin.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace {

const ElementIdHashedString kInput("ImageInput", "input");
const ElementIdHashedString kView("Viewer", "view");

const char* const kGraph =
    "<ipgraph>\n"
    "  <node id=\"input\" type=\"ImageInput\"/>\n"
    "  <node id=\"ds\" type=\"DownScale\">\n"
    "    <param name=\"workflow\" value=\"HD\"/>\n"
    "    <param name=\"aspect\" value=\"1_78\"/>\n"
    "    <connection parent=\"input\"/>\n"
    "  </node>\n"
    "  <node id=\"view\" type=\"Viewer\">\n"
    "    <connection parent=\"ds\"/>\n"
    "  </node>\n"
    "</ipgraph>\n";

// The decoder's set-up: GPU off, one processor, the plug-ins the graph names.
std::unique_ptr<RenderManager> makeManager() {
    auto manager = std::make_unique<RenderManager>();
    manager->getThreadPool().stopOnError = false;
    manager->setThumbnailSize(0);
    manager->setGpuEnabled(false);
    manager->getNodeFactory().setGpuEnabled(false);
    // Each set-up step that reports an error ends set-up with null, and the test's first assertion
    // turns that into a failure.
    if (manager->initialize(1, Oxel::Memory::StandardMemAllocator()).isError()) {
        return nullptr;
    }
    manager->useDataAccessPolicies();
    PluginManager& plugins = manager->getPluginManager();
    if (plugins.loadPlugins(new ImageInputPlugin()).isError() ||
        plugins.loadPlugins(new DownScaleNodesPlugin()).isError() ||
        plugins.loadPlugins(new ViewerPlugin()).isError() || manager->startThreadPool().isError()) {
        return nullptr;
    }
    return manager;
}

TEST(DownScaleGraph, ImageInputThroughHdDownscaleToTheViewer) {
    std::unique_ptr<RenderManager> manager = makeManager();
    ASSERT_NE(manager, nullptr);
    // setXmlData answers with its error text, so comparing it with the empty string prints the
    // reason when the graph is refused.
    ASSERT_EQ(manager->setXmlData(kGraph).getMsg(), "");
    ASSERT_FALSE(manager->setRenderTargets({"view.out"}).isError());

    const int32_t width = 2880;
    const int32_t height = 1620;
    // 2880 x 1620 is 1.5 times 1920 x 1080, the size expected from the HD workflow. The buffer
    // holds width * height * 3 samples, and every sample is 4000.
    std::vector<unsigned short> frame(static_cast<size_t>(width) * height * 3, 4000);
    NodeParameterStore& store = manager->getParameterStore();
    store.setParameter(kInput, NamedValue("setWidth", width));
    store.setParameter(kInput, NamedValue("setHeight", height));
    store.setParameter(kInput, NamedValue("setColorPlanes", 3));
    store.setParameter(kInput, NamedValue("setInputImage", frame.data()));

    // Each pass checks the value set before it. The first run sees 4000; the buffer is then
    // refilled with 8000 and passed again at the end of that pass, so the second run sees 8000.
    for (const unsigned short value : {4000, 8000}) {
        ASSERT_EQ(manager->singleRun("").getMsg(), "");
        const auto& image =
            dynamic_cast<NodePortOutImg&>(*manager->getNode(kView)->getOutPort("out")).image;
        ASSERT_EQ(image.colors(), 3);
        EXPECT_EQ(image.cols(), 1920);
        EXPECT_EQ(image.rows(), 1080);
        // 1_78 on 1920 columns is 1080 rows: the box leaves the whole picture.
        EXPECT_EQ(image.color(2)(0, 0), value);
        // (540, 960) is the centre of the 1080 x 1920 output. A flat input stays flat, so the
        // corner of plane 2 and the centre of plane 1 both equal the input sample.
        EXPECT_EQ(image.color(1)(540, 960), value);
        frame.assign(frame.size(), 8000);  // the next frame
        store.setParameter(kInput, NamedValue("setInputImage", frame.data()));
    }
}

}  // namespace
