/*
 * For every curve type, checks that a single-threaded copy-mode run and an in-place run on an
 * eight-thread pool give identical samples. The copy run must leave its input untouched. The
 * in-place run must write into the input's own rows, and neither threading message may rebuild the
 * table.
 */
#include <gtest/gtest.h>

#include <string>

#include "nodes/curves/tests/CurveNodeHarness.h"

namespace {

using namespace curves_test;

TEST(CurveCpuNodesTest, ThreadsAndInPlaceGiveTheSameImage) {
    for (const char* type : kTypes) {
        SCOPED_TRACE(type);
        CurveNodeHarness h(type);
        const Image original = pattern(3, 37, 53);
        const Image copyInput = copyOf(original);
        h.setInput(copyInput, true);
        const std::vector<unsigned short> single = samples(h.run());
        EXPECT_EQ(single, h.lookedUp(original));
        EXPECT_EQ(samples(copyInput), samples(original)) << "copy mode wrote its input";

        ASSERT_EQ(h.send("setThreadingModel", std::string("pthread-pool")).returnType,
                  Node::Handled);
        ASSERT_EQ(h.send("setNumCpuThreads", 8).returnType, Node::Handled);
        const Image inPlace = copyOf(original);
        h.setInput(inPlace, false);
        const Image& out = h.run();
        EXPECT_EQ(samples(out), single);
        // Equal row pointers mean the output is the input buffer itself, not a copy.
        EXPECT_EQ(out.planes()[0].row(0), inPlace.planes()[0].row(0)) << "not in place";
        EXPECT_EQ(samples(inPlace), single);
        EXPECT_EQ(h.node->tableGenerations, 1);
    }
}

}  // namespace
