#include "nodes/bayer/NodeImgProcDeBayering.h"

#include <gtest/gtest.h>

#include <string>

#include "nodes/bayer/tests/BayerNodeHarness.h"
#include "nodes/bayer/tests/BayerScenes.h"

namespace {

using bayer_test::Image;
using Harness = bayer_test::NodeHarness<NodeImgProcDeBayering>;

Image runWith(const std::string& method, const Image& mosaic, int threads, bool border,
              const char* model) {
    Harness h;
    EXPECT_EQ(h.send("DebayerMethod", method).returnType, Node::Handled);
    EXPECT_EQ(h.send("borderhandling", border).returnType, Node::Handled);
    EXPECT_EQ(h.send("setNumCpuThreads", threads).returnType, Node::Handled);
    EXPECT_EQ(h.send("setThreadingModel", std::string(model)).returnType, Node::Handled);
    // "default" names no shared pool.
    EXPECT_EQ(h.send("setThreadingGroupId", std::string("bayer-test")).returnType, Node::Handled);
    h.setInput(bayer_test::copyOf(mosaic));
    // Two frames: the second reuses the thread images and engines.
    h.run();
    h.setInput(bayer_test::copyOf(mosaic));
    return bayer_test::copyOf(h.run());
}

// Every method's striped result equals its whole-image result bit for bit,
// for thread counts that cut a height not a multiple of 6 unevenly.
TEST(NodeImgProcDeBayeringConcurrency, StripedEqualsWholeImage) {
    const std::vector<bayer_test::NamedScene> scenes = bayer_test::scenes(70, 64);
    const Image mosaic = bayer_test::mosaicOf(scenes[1].scene, 70, 64);
    for (const std::string& method : debayerMethodNames()) {
        for (bool border : {false, true}) {
            const Image whole = runWith(method, mosaic, 1, border, "default");
            for (int threads : {2, 3, 8}) {
                for (const char* model : {"default", "pthread-pool", "shared-pthread-pool"}) {
                    const Image striped = runWith(method, mosaic, threads, border, model);
                    EXPECT_TRUE(bayer_test::samePlanes(whole, striped))
                        << method << " threads " << threads << " border " << border << " " << model;
                }
            }
        }
    }
}

TEST(NodeImgProcDeBayeringConcurrency, VerySimpleWithAnOddOverlapKeepsThePhase) {
    const Image mosaic = bayer_test::mosaicOf(bayer_test::scenes(40, 32)[3].scene, 40, 32);
    Harness whole;
    ASSERT_EQ(whole.send("DebayerMethod", std::string("VerySimple")).returnType, Node::Handled);
    whole.setInput(bayer_test::copyOf(mosaic));
    const Image expected = bayer_test::copyOf(whole.run());
    for (int overlap : {0, 1, 3}) {
        Harness h;
        ASSERT_EQ(h.send("DebayerMethod", std::string("VerySimple")).returnType, Node::Handled);
        ASSERT_EQ(h.send("setStripeOverlap", overlap).returnType, Node::Handled);
        ASSERT_EQ(h.send("setNumCpuThreads", 3).returnType, Node::Handled);
        h.setInput(bayer_test::copyOf(mosaic));
        EXPECT_TRUE(bayer_test::samePlanes(expected, h.run())) << overlap;
    }
}

}  // namespace
