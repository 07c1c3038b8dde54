/*
 * Checks that each of the four look node types gives the same pixels whatever the threading model
 * and thread count, both in place and into a copy. A list of messages grades each node, so the
 * output differs from the input. The first run's output becomes the reference for all later runs
 * of that type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/look/tests/support/LookTestSupport.h"

namespace {

using kestrune_test::Image;
using kestrune_test::patternImage;
using kestrune_test::sameSamples;
using look_test::LookHarness;

// Stripes on worker threads give the same image as one thread, in place or copied.
TEST(LookCpuNodesConcurrency, StripesGiveTheSameImageAsOneThread) {
    const struct {
        const char* type;
        std::vector<NamedValue> messages;
    } setups[] = {
        {"ColorDecisionList",
         {NamedValue("redSlope", 1.3), NamedValue("bluePower", 0.7), NamedValue("globalOffset", 40),
          NamedValue("applySaturation", true), NamedValue("saturationParameter", 0.6)}},
        {"ColorDecisionListVyd", {NamedValue("setRgbOffset", std::string("0.1 -0.1 0.05"))}},
        {"PrinterLights", {NamedValue("setPrinterPointsTriplet", std::string("0.2 -0.1 0.05"))}},
        {"TorvaLookToneMapLut", {NamedValue("Asa", 400)}},
    };
    // A 4-plane, 37 x 19 pattern; the odd sizes keep the row count from splitting evenly into
    // stripes.
    const Image input = patternImage(4, 37, 19, 5);
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.type);
        Image expected;
        // The single-threaded "None" run comes first, so every later run is compared against one
        // thread's result.
        for (const auto& run : {std::make_pair("None", 1), std::make_pair("pthread-pool", 8),
                                std::make_pair("native", 3)}) {
            for (bool copyMode : {false, true}) {
                SCOPED_TRACE(std::string(run.first) + (copyMode ? " copy" : " in place"));
                LookHarness h(setup.type);
                kestrune_test::useThreads(*h.node, run.first, run.second);
                for (const NamedValue& message : setup.messages) {
                    ASSERT_EQ(h.node->receiveMsg(message).returnType, Node::Handled);
                }
                const Image output = h.run(input, copyMode);
                // An empty reference means this is the first run of the type. Checking that it
                // differs from the input keeps the later comparisons from passing on an unchanged
                // image.
                if (expected.colors() == 0) {
                    expected = output;
                    EXPECT_FALSE(sameSamples(expected, input));
                } else {
                    EXPECT_TRUE(sameSamples(output, expected));
                }
            }
        }
    }
}

}  // namespace
