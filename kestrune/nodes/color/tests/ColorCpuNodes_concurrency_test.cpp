/*
 * Checks that the threaded colour nodes produce the same samples under every threading model as
 * under a single-threaded run. For each setup, a reference node with model "None" and one thread
 * processes the pattern image once. A fresh node of the same type is then given each model in
 * turn, plus a common threading group id and the same messages. It runs in place and in copy mode,
 * and each output must match the reference sample for sample.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/color/tests/support/ColorTestSupport.h"

namespace {

using kestrune_test::Image;
using kestrune_test::makeColorNode;
using kestrune_test::patternImage;
using kestrune_test::runNode;
using kestrune_test::sameSamples;
using kestrune_test::send;

// One node type under test, the messages that configure it, and the plane count of its input;
// BayerColorBalance works on a single mosaic plane, so it gets 1.
struct Threaded {
    const char* type;
    std::vector<NamedValue> messages;
    int32_t colors;
};

// Striped runs on worker threads write the same samples as one stripe in the caller.
TEST(ColorCpuNodesConcurrency, StripesGiveTheSameImageAsOneThread) {
    const std::vector<Threaded> setups{
        {"ColorMatrix", {NamedValue("set01", 0.3), NamedValue("set21", -0.2)}, 4},
        {"SaturationMatrix", {NamedValue("setSaturationFactor", 1.4)}, 3},
        {"ColorMatrixAdaptive",
         {NamedValue("set10", 0.4), NamedValue("setSaturationLowThreshold", 0.05),
          NamedValue("setSaturationHighThreshold", 0.3), NamedValue("setNegativeValueGain", 0.5)},
         3},
        {"ColorBalance",
         {NamedValue("setColorBalanceRed", 1.9), NamedValue("setImageDataOffsetValue", 256)},
         4},
        {"BayerColorBalance",
         {NamedValue("bayerPattern", std::string("BGGR")), NamedValue("setColorBalanceBlue", 5.2),
          NamedValue("bitDepth", 14)},
         1},
    };
    // Threading model name and thread count for each striped run; "native" uses 3 threads instead
    // of 8.
    const struct {
        const char* model;
        int threads;
    } runs[] = {{"pthread-pool", 8}, {"native", 3}, {"shared-pthread-pool", 8}, {"OpenMP", 8}};
    for (const Threaded& setup : setups) {
        SCOPED_TRACE(setup.type);
        // Odd row and column counts, more rows than threads but not a multiple.
        const Image input = patternImage(setup.colors, 37, 19, 5);
        auto reference = makeColorNode(setup.type);
        // With model "None" and one thread, the whole image is processed as one stripe in the
        // calling thread, which gives the expected image.
        kestrune_test::useThreads(*reference, "None", 1);
        for (const NamedValue& message : setup.messages) {
            // The answers are discarded here; a message that is not handled changes both the
            // reference and the threaded node alike.
            static_cast<void>(reference->receiveMsg(message));
        }
        const Image expected = runNode(*reference, input).output;
        for (const auto& run : runs) {
            SCOPED_TRACE(run.model);
            auto node = makeColorNode(setup.type);
            kestrune_test::useThreads(*node, run.model, run.threads);
            // Every threaded node joins the same group id; the answer is not checked.
            static_cast<void>(send(*node, "setThreadingGroupId", std::string("colour-test")));
            for (const NamedValue& message : setup.messages) {
                static_cast<void>(node->receiveMsg(message));
            }
            // The same node processes two frames in a row, so a node reused after its first frame
            // must also match.
            for (bool copyMode : {false, true}) {
                const Image output = runNode(*node, input, copyMode).output;
                EXPECT_TRUE(sameSamples(output, expected)) << copyMode;
            }
        }
    }
}

}  // namespace
