/*
 * Tests the two-input image node base through SumNode fed by two SourceNode instances: port lookup
 * by exact name, one internal edge per input, moving port ownership, and summing with merged
 * metadata.
 */
#include "framework/NodeImgProcDyadic.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/tests/support/FixtureNodes.h"

namespace {

using kestrune_test::allSamplesAre;
using kestrune_test::SourceNode;
using kestrune_test::SumNode;

class DyadicTest : public ::testing::Test {
protected:
    SourceNode first{ElementIdHashedString("Source", "a"), Brovik::ImgAlignment(), nullptr};
    SourceNode second{ElementIdHashedString("Source", "b"), Brovik::ImgAlignment(), nullptr};
    SumNode sum{ElementIdHashedString("Sum", "sum"), Brovik::ImgAlignment(), nullptr};
};

TEST_F(DyadicTest, PortsEdgesAndMessages) {
    EXPECT_EQ(sum.getInPort("in0"), &sum.inPort0);
    EXPECT_EQ(sum.getInPort("in1"), &sum.inPort1);
    EXPECT_EQ(sum.getOutPort("out"), &sum.outPort);
    // Lookups accept only in0, in1 and out; in, in2 and out0 throw.
    EXPECT_THROW(sum.getInPort("in"), ErrorValue);
    EXPECT_THROW(sum.getInPort("in2"), ErrorValue);
    EXPECT_THROW(sum.getOutPort("out0"), ErrorValue);

    const std::vector<NodeConnection> edges = sum.getInternalEdges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].getInPortId().getInstanceName(), "in0");
    EXPECT_EQ(edges[1].getInPortId().getInstanceName(), "in1");
    EXPECT_EQ(edges[1].getOutPortId().getInstanceName(), "out");

    // The two-input base does not handle disable, so it is an unknown message.
    EXPECT_EQ(sum.receiveMsg(NamedValue("disable", true)).returnType, Node::UnknownMessage);

    sum.reparentPorts(&first);
    EXPECT_EQ(sum.inPort0.owner, &first);
    EXPECT_EQ(sum.inPort1.owner, &first);
    EXPECT_EQ(sum.outPort.owner, &first);
}

TEST_F(DyadicTest, SumsBothInputsAndMergesTheirMetadata) {
    first.value = 60000;
    second.value = 10000;
    first.process(nullptr, nullptr);
    second.process(nullptr, nullptr);
    first.outPort.metaData.set(new MetaDatum("note", 1));
    second.outPort.metaData.set(new MetaDatum("note", 2));
    sum.inPort0.connect(&first.outPort);
    sum.inPort1.connect(&second.outPort);
    sum.process(nullptr, nullptr);
    // 60000 + 10000 = 70000 exceeds 16 bits, so every sample stops at 65535.
    EXPECT_TRUE(allSamplesAre(sum.outPort.image, 65535));
    // The note entries of both inputs are kept, which gives two.
    EXPECT_EQ(sum.outPort.metaData.count("note"), 2);
    EXPECT_FALSE(sum.outPort.dirty);

    second.rows = 5;
    second.process(nullptr, nullptr);
    // With the second source now 5 rows high the inputs no longer match, and the sum throws.
    EXPECT_THROW(sum.process(nullptr, nullptr), ErrorValue);
}

}  // namespace
