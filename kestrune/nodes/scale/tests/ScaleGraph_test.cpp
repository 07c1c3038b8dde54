/*
 * Runs a three-node graph through a RenderManager and checks the result: an image input, a
 * ResampleByScale node set to a 1/2 fraction, and a viewer. SetUp configures the manager for the
 * CPU only, without thumbnails, and loads the three plug-ins. It then starts the thread pool,
 * loads the XML graph and makes "view.out" the only render target. Each frame, the test hands the
 * input node its size, plane count and sample address as parameters, then calls singleRun. The
 * viewer's image is compared with each plane halved directly by the bilinear resampler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "SarthIP/Resample.h"
#include "core/MemAllocator.h"
#include "framework/NodePortImg.h"
#include "framework/tests/support/CapturedLog.h"
#include "graph/RenderManager.h"
#include "nodes/input/ImageInput.h"
#include "nodes/input/ImageInputPlugin.h"
#include "nodes/resize/NodeImgProcResize.h"
#include "nodes/resize/ResizePlugin.h"
#include "nodes/scale/tests/ScaleNodeHarness.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace {

using scale_nodes_test::Image;
using scale_nodes_test::samples;

// The fraction 1 over 2 should make the viewer's image half the input's width and height. Data
// flows ImageInput → scale → view, following the connection parents.
const char* const kGraph =
    "<ipgraph>\n"
    "  <node id=\"ImageInput\" type=\"ImageInput\"/>\n"
    "  <node id=\"scale\" type=\"ResampleByScale\">\n"
    "    <param name=\"scaleFractionNumerator\" value=\"1\"/>\n"
    "    <param name=\"scaleFractionDenominator\" value=\"2\"/>\n"
    "    <connection parent=\"ImageInput\"/>\n"
    "  </node>\n"
    "  <node id=\"view\" type=\"Viewer\">\n"
    "    <connection parent=\"scale\"/>\n"
    "  </node>\n"
    "</ipgraph>\n";

class ScaleGraphTest : public ::testing::Test {
protected:
    // Log capture starts first so that every line logged while the manager sets up is caught and
    // later drained by TearDown.
    void SetUp() override {
        kestrune_test::startLogCapture();
        manager.getThreadPool().stopOnError = false;
        manager.setThumbnailSize(0);
        manager.setGpuEnabled(false);
        manager.getNodeFactory().setGpuEnabled(false);
        ASSERT_FALSE(manager.initialize(1, Oxel::Memory::StandardMemAllocator()).isError());
        manager.useDataAccessPolicies();
        ASSERT_FALSE(manager.getPluginManager().loadPlugins(new ImageInputPlugin()).isError());
        ASSERT_FALSE(
            manager.getPluginManager().loadPlugins(new NodeImgProcResizePlugin()).isError());
        ASSERT_FALSE(manager.getPluginManager().loadPlugins(new ViewerPlugin()).isError());
        ASSERT_FALSE(manager.startThreadPool().isError());
        manager.enableEarlyOutputRelease();
        ASSERT_EQ(manager.setXmlData(kGraph).getMsg(), "");
        // With "view.out" as the render target, singleRun pulls the graph from the viewer back to
        // the input.
        ASSERT_FALSE(manager.setRenderTargets({"view.out"}).isError());
    }
    // Drains the captured log texts without checking them.
    void TearDown() override { kestrune_test::takeLoggedTexts(); }

    // What the image handler stores for every frame.
    void setImageInput(unsigned short* samples, int width, int height, int planes) {
        // Built from type "ImageInput" and instance "ImageInput", matching the node id in kGraph.
        const ElementIdHashedString input("ImageInput", "ImageInput");
        NodeParameterStore& store = manager.getParameterStore();
        store.setParameter(input, NamedValue("setWidth", width));
        store.setParameter(input, NamedValue("setHeight", height));
        store.setParameter(input, NamedValue("setColorPlanes", planes));
        // Only the address of the samples is handed over. They lie plane after plane, planes ×
        // width × height values.
        store.setParameter(input, NamedValue("setInputImage", samples));
    }
    // Finds the node of type "Viewer" named "view" and casts its "out" port to an image port. A
    // dynamic_cast on a reference throws std::bad_cast if the port is another kind.
    const Image& viewed() {
        return dynamic_cast<NodePortOutImg&>(
                   *manager.getNode(ElementIdHashedString("Viewer", "view"))->getOutPort("out"))
            .image;
    }
    // The planes of the buffer, each halved by the bilinear resampler.
    static std::vector<unsigned short> halved(std::vector<unsigned short>& buffer, int width,
                                              int height) {
        std::vector<unsigned short> all;
        // Three planes are assumed, each width*height samples long, starting at k*width*height in
        // the buffer.
        for (int k = 0; k < 3; ++k) {
            Brovik::matrix<unsigned short> plane;
            Brovik::ForeignBuffer block;
            block.data = buffer.data() + k * width * height;
            // The size is in bytes, two per unsigned short: a 40×24 plane gives 1920. The cast to
            // uint64_t comes before the multiplications.
            block.size = static_cast<uint64_t>(width) * height * 2;
            // The plane is mapped as height rows by width columns over that block of the buffer.
            plane.map(height, width, block);
            // A single-plane target of height/2 rows by width/2 columns, which is 12×20 in the
            // test.
            Image half(1, height / 2, width / 2, Brovik::ImgAlignment(), scale_nodes_test::heap());
            EXPECT_FALSE(
                Brovik::Resample(half.planes()[0], plane, 0.5, 0.5, 0.0, 0.0, 0).isError());
            // The planes are appended in order, so the result is plane-major like samples(out).
            const std::vector<unsigned short> part = samples(half);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    RenderManager manager;
};

TEST_F(ScaleGraphTest, AFrameEntersThroughImageInputAndIsHalved) {
    const int width = 40;
    const int height = 24;
    // 3 × 40 × 24 = 2880 samples.
    std::vector<unsigned short> buffer(3 * width * height);
    for (size_t i = 0; i < buffer.size(); ++i) {
        // Spreads values over the 16-bit range. For example, i = 2000 gives 74000 % 65536 = 8464.
        buffer[i] = static_cast<unsigned short>(i * 37 % 65536);
    }
    // Two frames run. The second gets the reversed buffer, so a repeat of the first frame's output
    // would fail the comparison.
    for (int frame = 0; frame < 2; ++frame) {
        setImageInput(buffer.data(), width, height, 3);
        ASSERT_EQ(manager.singleRun("").getMsg(), "") << "frame " << frame;
        const Image& out = viewed();
        ASSERT_EQ(out.colors(), 3);
        EXPECT_EQ(out.cols(), width / 2);
        EXPECT_EQ(out.rows(), height / 2);
        // The expected samples come from resampling the same buffer directly, not from fixed
        // numbers.
        EXPECT_EQ(samples(out), halved(buffer, width, height)) << "frame " << frame;
        // The next frame is decoded into the same buffer.
        std::reverse(buffer.begin(), buffer.end());
    }
}

}  // namespace
