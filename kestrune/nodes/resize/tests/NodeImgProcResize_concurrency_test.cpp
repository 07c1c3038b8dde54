/*
 * Checks that running the resample node's planes on worker threads gives the same samples as
 * running them in the calling thread. For each of five methods, the same 60x90 three-colour noise
 * image is scaled to 45x30 three times: with one CPU thread, with eight threads under the default
 * model, and with eight under the pthread-pool model.
 */
#include "nodes/resize/NodeImgProcResize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/resize/ResizePlugin.h"
#include "nodes/scale/tests/ScaleNodeHarness.h"

namespace {

using scale_nodes_test::Image;
using scale_nodes_test::noiseImage;
using scale_nodes_test::samples;

const NodeImgProcResizePlugin& plugin() {
    static const NodeImgProcResizePlugin instance;
    return instance;
}

struct ResizeHarness : scale_nodes_test::NodeHarness<NodeImgProcResize, NodeImgProcResizePlugin> {
    explicit ResizeHarness(const char* type, const Image& input) : NodeHarness(plugin(), type) {
        connect(node->inPort, producer0, input);
    }
};

// More than one CPU thread: three plane threads, each writing its own plane.
TEST(ResizeNodeConcurrencyTest, ThreePlaneThreadsGiveTheSequentialResult) {
    const Image input = noiseImage(3, 60, 90);
    for (int method : {0, 1, 2, 4, 13}) {
        std::vector<unsigned short> results[3];
        int i = 0;
        for (const char* model : {"default", "default", "pthread-pool"}) {
            ResizeHarness h("resample", input);
            h.send("setThreadingModel", std::string(model));
            // Only the first run gets one thread, so results[0] is the sequential reference that
            // both threaded runs must match.
            h.send("setNumCpuThreads", i == 0 ? 1 : 8);
            h.send("setMethod", method);
            h.send("setOutputImgWidth", 45);
            h.send("setOutputImgHeight", 30);
            results[i++] = samples(h.run());
        }
        EXPECT_EQ(results[0], results[1]) << "method " << method;
        EXPECT_EQ(results[0], results[2]) << "method " << method;
    }
}

}  // namespace
