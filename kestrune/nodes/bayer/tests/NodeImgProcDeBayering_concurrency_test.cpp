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

// At 12 bits the HighSpeedA stripes scale the mosaic as they read it, a row
// that neighbouring stripes share only once all of them have read it: the
// output and the mosaic left scaled in place equal those of the whole-image
// run, frame after frame.
TEST(NodeImgProcDeBayeringConcurrency, HighSpeedAScalesEveryRowOnceAfterItsReaders) {
    constexpr int32_t kWidth = 70;
    constexpr int32_t kHeight = 301;
    Image mosaic =
        bayer_test::mosaicOf(bayer_test::scenes(kHeight, kWidth)[1].scene, kHeight, kWidth);
    for (int32_t r = 0; r < kHeight; ++r) {
        // A few samples beyond the depth.
        mosaic.color(0).row(r)[r % kWidth] = 5000;
    }
    auto run = [&](int threads, int tabs, Image& input) {
        Harness h;
        EXPECT_EQ(h.send("DebayerMethod", std::string("HighSpeedA")).returnType, Node::Handled);
        EXPECT_EQ(h.send("ImageBitDepth", 12).returnType, Node::Handled);
        EXPECT_EQ(h.send("setDebayerHighSpeedTabs", tabs).returnType, Node::Handled);
        EXPECT_EQ(h.send("setNumCpuThreads", threads).returnType, Node::Handled);
        EXPECT_EQ(h.send("setThreadingModel", std::string("shared-pthread-pool")).returnType,
                  Node::Handled);
        EXPECT_EQ(h.send("setThreadingGroupId", std::string("bayer-test")).returnType,
                  Node::Handled);
        Image output;
        for (int frame = 0; frame < 2; ++frame) {
            input = bayer_test::copyOf(mosaic);
            h.setInput(input);
            output = bayer_test::copyOf(h.run());
        }
        return output;
    };
    for (int tabs : {8, 16}) {
        Image wholeInput;
        const Image whole = run(1, tabs, wholeInput);
        ASSERT_FALSE(bayer_test::samePlanes(wholeInput, mosaic)) << "scaled in place";
        for (int threads : {2, 3, 8}) {
            Image stripedInput;
            const Image striped = run(threads, tabs, stripedInput);
            EXPECT_TRUE(bayer_test::samePlanes(whole, striped)) << threads << " tabs " << tabs;
            EXPECT_TRUE(bayer_test::samePlanes(wholeInput, stripedInput))
                << "scaled mosaic, threads " << threads << " tabs " << tabs;
        }
    }
}

// The ZOK mix threads take rows of each other's ranges when they finish
// early, however the frame falls: every frame's output and the mosaic left
// scaled in place equal those of one thread.
TEST(NodeImgProcDeBayeringConcurrency, ZokMixRangesTakenInAnyOrderGiveOneThreadsFrame) {
    constexpr int32_t kWidth = 48;
    constexpr int32_t kHeight = 522;
    Image mosaic =
        bayer_test::mosaicOf(bayer_test::scenes(kHeight, kWidth)[1].scene, kHeight, kWidth);
    for (int32_t r = 0; r < kHeight; r += 3) {
        mosaic.color(0).row(r)[r % kWidth] = 5000;
    }
    for (const char* method : {"ZOK-OXEL-mix-1A", "ZOK-OXEL-mix-1B", "ZOK-OXEL-mix-1C"}) {
        Harness h;
        EXPECT_EQ(h.send("DebayerMethod", std::string(method)).returnType, Node::Handled);
        EXPECT_EQ(h.send("ImageBitDepth", 12).returnType, Node::Handled);
        Image wholeInput = bayer_test::copyOf(mosaic);
        h.setInput(wholeInput);
        const Image whole = bayer_test::copyOf(h.run());
        for (int threads : {2, 5, 8}) {
            EXPECT_EQ(h.send("setNumCpuThreads", threads).returnType, Node::Handled);
            for (int frame = 0; frame < 4; ++frame) {
                Image input = bayer_test::copyOf(mosaic);
                h.setInput(input);
                EXPECT_TRUE(bayer_test::samePlanes(whole, h.run()))
                    << method << " threads " << threads << " frame " << frame;
                EXPECT_TRUE(bayer_test::samePlanes(wholeInput, input))
                    << method << " scaled mosaic, threads " << threads << " frame " << frame;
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
