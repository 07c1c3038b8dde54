// Its own test program: it replaces the global operator new to count the heap
// allocations of warm frames, which would count those of every other test too.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/BasicLogger.h"
#include "core/tests/support/CountingOperatorNew.h"
#include "graph/Graph.h"
#include "graph/ProcessorIpGraph.h"
#include "graph/tests/support/RuntimeSetUp.h"

namespace {

// Silent logging, as the decoder runs frames; the levels come back after.
class SilentLog {
public:
    SilentLog() { BasicLogger::instance()->setAllLevels(false); }
    ~SilentLog() { BasicLogger::instance()->setAllLevels(true); }
};

struct WarmCase {
    const char* name;
    // The root's data are marked new before each frame, so every node computes
    // again; the images then stay between frames (the early release frees and
    // makes them again in each frame, which is the nodes' allocation, not the runtime's).
    bool rootDirty;
    int32_t processedPerFrame;
};

TEST(WarmFrameAllocationsTest, AWarmFrameOfFixtureNodesAllocatesNothing) {
    if (!KESTRUNE_COUNTS_ALLOCATIONS) {
        GTEST_SKIP() << "operator new is the sanitizer's";
    }
    const WarmCase cases[] = {
        {"clean graph", false, 0},
        {"every node runs", true, 3},
    };
    for (const WarmCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RenderManager> manager = kestrune_test::makeCpuRenderManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_FALSE(manager->setXmlData(kestrune_test::rootGainViewGraph(8, 8, 100, "1.5").c_str())
                         .isError());
        ASSERT_FALSE(manager->setRenderTargets({"view.out"}).isError());
        // Parameters stored for the node and for its type take both roads of the messages.
        NodeParameterStore& store = manager->getParameterStore();
        store.setParameter(ElementIdHashedString("Gain", "gain"), NamedValue("gain", 2.0));
        store.setParameter(ElementIdHashedString("Gain", "*"), NamedValue("gain", 2.0));
        Node* root = manager->getNode(ElementIdHashedString("Source", "root"));
        ASSERT_NE(root, nullptr);
        Graph& graph = manager->getProcessor(0)->getGraph();
        if (c.rootDirty) {
            graph.memoryMode = 0;
        }

        const SilentLog silent;
        for (int warmUp = 0; warmUp < 2; ++warmUp) {
            if (c.rootDirty) {
                graph.setGraphDirty(root);
            }
            ASSERT_EQ(manager->singleRun("").getMsg(), "");
        }
        for (int frame = 0; frame < 4; ++frame) {
            if (c.rootDirty) {
                graph.setGraphDirty(root);
            }
            const long before = counting_new::allocations.load();
            const ErrorValue run = manager->singleRun("");
            const long made = counting_new::allocations.load() - before;
            ASSERT_FALSE(run.isError()) << run.getMsg();
            EXPECT_EQ(made, 0) << "frame " << frame;
            EXPECT_EQ(manager->getProcessor(0)->getGraph().processedCount, c.processedPerFrame);
        }
    }
}

}  // namespace
