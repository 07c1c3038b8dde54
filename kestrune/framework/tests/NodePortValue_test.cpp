/*
 * Tests value ports holding a plain double, a vector of pairs and a table. freeData reports
 * whether there was something to release and empties containers. An in port reads its value by
 * asking the producer node for the port with the connected port's name, and refuses when that port
 * holds another kind of value.
 */
#include "framework/NodePortValue.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "framework/tests/support/PortHostNode.h"
#include "core/tests/ThrownMessage.h"

namespace {

using kestrune_test::PortHostNode;
using PairVector = std::vector<std::pair<double, double>>;

class NodePortValueTest : public ::testing::Test {
protected:
    PortHostNode producer{ElementIdHashedString("Producer", "p")};
    PortHostNode consumer{ElementIdHashedString("Consumer", "c")};
};

TEST_F(NodePortValueTest, FreeDataPerKind) {
    NodePortOutValue<double> number(&producer, "out");
    number.setValue(2.5);
    EXPECT_FALSE(number.dirty);
    // A double has nothing to release, so freeData returns false and keeps 2.5.
    EXPECT_FALSE(number.freeData());
    EXPECT_EQ(number.value, 2.5);

    NodePortOutValue<PairVector> pairs(&producer, "out");
    pairs.value = {{1.0, 2.0}};
    EXPECT_TRUE(pairs.freeData());
    EXPECT_TRUE(pairs.value.empty());

    NodePortOutValue<VariantValueTableData> table(&producer, "out");
    VariantValueTableData filled;
    ASSERT_FALSE(filled.addColumn("v", std::vector<int>{1}).isError());
    table.setValue(filled);
    EXPECT_EQ(table.value.getRowCount(), 1);
    EXPECT_TRUE(table.freeData());
    EXPECT_EQ(table.value.getColumnCount(), 0);
}

TEST_F(NodePortValueTest, ValueIsLookedUpThroughTheProducer) {
    NodePortOutValue<double> wrapped(&producer, "level");
    NodePortOutValue<double> current(&producer, "level");
    wrapped.value = 1.0;
    current.value = 2.0;
    // The producer answers the name level with current, so the read below returns 2.0 from
    // current, not 1.0 from the wrapped port that was connected.
    producer.answer("level", &current);

    NodePortInValue<double> in(&consumer, "in");
    EXPECT_EQ(kestrune_test::thrownMessage([&] { in.getValue(); }),
              "Node port in is not connected");
    in.connect(&wrapped);
    in.newData = true;
    EXPECT_EQ(in.getValue(), 2.0);
    EXPECT_FALSE(in.newData);
}

TEST_F(NodePortValueTest, ProducerAnsweringAnotherKindIsRefused) {
    NodePortOutValue<double> wrapped(&producer, "level");
    NodePortOutValue<PairVector> other(&producer, "level");
    // The port found under level holds a vector of pairs, so reading it as a double throws, and
    // the message names both kinds.
    producer.answer("level", &other);
    NodePortInValue<double> in(&consumer, "in");
    in.connect(&wrapped);
    EXPECT_EQ(kestrune_test::thrownMessage([&] { in.getValue(); }),
              "double input port cannot be connected with vector of pair of doubles output port");
}

}  // namespace
