/*
 * Tests how node ports connect, identify themselves and report state, using a shared fixture with
 * a producer node for out ports and a consumer node for in ports. Connections are checked in both
 * directions: each in port accepts only the out port of its own data type, and a refused connect
 * leaves any existing link untouched. Other tests check the data-access policy, which must be
 * assigned before it is read, and the flags a new port starts with. The rest cover port ids built
 * from the owning node's id plus the port name, and metadata that an in port reads through the
 * producer node.
 */
#include "framework/NodePort.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/NodePortImg.h"
#include "framework/NodePortTexture.h"
#include "framework/NodePortValue.h"
#include "framework/tests/support/PortHostNode.h"
#include "framework/tests/support/StandInTexture.h"
#include "core/tests/ThrownMessage.h"

namespace {

using kestrune_test::PortHostNode;
using kestrune_test::StandInTexture;
using PairVector = std::vector<std::pair<double, double>>;

// The two host nodes own every port created in the tests; `context` exists only so its address can
// serve as the context pointer the texture out port needs.
class NodePortTest : public ::testing::Test {
protected:
    PortHostNode producer{ElementIdHashedString("Producer", "p")};
    PortHostNode consumer{ElementIdHashedString("Consumer", "c")};
    int context = 0;
};

TEST_F(NodePortTest, PortsConnectOnlyToTheirOwnDataType) {
    std::vector<std::unique_ptr<NodePortIn>> ins;
    ins.push_back(std::make_unique<NodePortInImg>(&consumer, "in"));
    ins.push_back(std::make_unique<NodePortInTextureOf<StandInTexture>>(&consumer, "in"));
    ins.push_back(std::make_unique<NodePortInValue<double>>(&consumer, "in"));
    ins.push_back(std::make_unique<NodePortInValue<PairVector>>(&consumer, "in"));
    ins.push_back(std::make_unique<NodePortInValue<VariantValueTableData>>(&consumer, "in"));
    std::vector<std::unique_ptr<NodePortOut>> outs;
    outs.push_back(std::make_unique<NodePortOutImg>(&producer, "out"));
    outs.push_back(
        std::make_unique<NodePortOutTextureOf<StandInTexture>>(&producer, &context, "out"));
    outs.push_back(std::make_unique<NodePortOutValue<double>>(&producer, "out"));
    outs.push_back(std::make_unique<NodePortOutValue<PairVector>>(&producer, "out"));
    outs.push_back(std::make_unique<NodePortOutValue<VariantValueTableData>>(&producer, "out"));
    const char* const names[] = {"Image", "Texture", "double", "vector of pair of doubles",
                                 "data table"};

    // The five in ports and five out ports are listed in the same type order, so only the 5
    // diagonal pairs are expected to connect and the other 20 must be refused.
    for (size_t i = 0; i < ins.size(); ++i) {
        for (size_t o = 0; o < outs.size(); ++o) {
            NodePortIn& in = *ins[i];
            // The link is cleared on every pass; otherwise a refused attempt would still see the
            // link left by the diagonal pair, and the null check below would fail for the wrong
            // reason.
            in.connectedPort = nullptr;
            if (i == o) {
                in.connect(outs[o].get());
                EXPECT_EQ(in.connectedPort, outs[o].get());
                continue;
            }
            // The message is built from both type names, for example i=0, o=2 gives "Image input
            // port cannot be connected with double output port".
            EXPECT_EQ(kestrune_test::thrownMessage([&] { in.connect(outs[o].get()); }),
                      std::string(names[i]) + " input port cannot be connected with " + names[o] +
                          " output port");
            EXPECT_EQ(in.connectedPort, nullptr);
        }
    }
}

// A wrong-typed out port and a null port both throw ErrorValue, and neither disturbs the link
// already made to `image`.
TEST_F(NodePortTest, RefusedConnectKeepsTheWorkingLink) {
    NodePortOutImg image(&producer, "out");
    NodePortOutValue<double> number(&producer, "value");
    NodePortInImg in(&consumer, "in");
    in.connect(&image);
    EXPECT_THROW(in.connect(&number), ErrorValue);
    EXPECT_THROW(in.connect(nullptr), ErrorValue);
    EXPECT_EQ(in.connectedPort, &image);
    // Connecting from the in side is expected to leave the out port's own `connected` flag false.
    EXPECT_FALSE(image.connected);
}

// Reading the policy before it is assigned throws an error that names the port by its full id;
// once assigned, the value is returned as stored.
TEST_F(NodePortTest, PolicyMustBeSetBeforeItIsRead) {
    NodePortInImg in(&consumer, "in");
    EXPECT_EQ(kestrune_test::thrownMessage([&] { in.getDataAccessPolicy(); }),
              "Dear hacker, please specify a DataAccessPolicy for your node "
              "ElementID(Consumer:c:in)");
    in.dataAccessPolicy = DataAccessInPlace;
    EXPECT_EQ(in.getDataAccessPolicy(), DataAccessInPlace);
}

// A new port starts dirty, with no new data and not shared; a new out port is unconnected and
// reports DataType(0, 0).
TEST_F(NodePortTest, FreshPortState) {
    NodePortInImg in(&consumer, "in");
    NodePortOutImg out(&producer, "out");
    EXPECT_TRUE(in.dirty);
    EXPECT_TRUE(out.dirty);
    EXPECT_FALSE(in.newData);
    EXPECT_FALSE(in.sharedInput);
    EXPECT_FALSE(out.connected);
    EXPECT_EQ(out.getDataType(), DataType(0, 0));
}

// The port id's type name is the node's type and instance names joined by a colon, and its
// instance name is the port name. The hash therefore matches an id built directly from that pair.
TEST_F(NodePortTest, IdNamesTheNodeAndThePort) {
    NodePortInImg in(&consumer, "in");
    const ElementIdHashedString id = in.getId();
    EXPECT_EQ(id.getTypeName(), "Consumer:c");
    EXPECT_EQ(id.getInstanceName(), "in");
    EXPECT_EQ(id.getHash(), ElementIdHashedString("Consumer:c", "in").getHash());

    // Renaming recomputes the hash from the new name.
    in.rename("raw");
    EXPECT_EQ(in.getName(), "raw");
    EXPECT_EQ(in.getId().getHash(), ElementIdHashedString("Consumer:c", "raw").getHash());
}

TEST_F(NodePortTest, MetadataIsLookedUpThroughTheProducerAndLeavesNewData) {
    NodePortOutImg wrapped(&producer, "out");
    NodePortOutImg current(&producer, "out");
    // The producer is set to answer `current` for the name "out", while the in port connects to
    // `wrapped`. Finding "note" therefore shows that metadata is read through the producer by port
    // name, not from the connected object.
    producer.answer("out", &current);
    current.metaData.set(new MetaDatum("note", std::string("current")));
    NodePortInImg in(&consumer, "in");

    EXPECT_EQ(kestrune_test::thrownMessage([&] { in.getMetaData(); }),
              "Port 'ElementID(Consumer:c:in)' is not connected to an out port.");

    in.connect(&wrapped);
    // `newData` is set first so the check after the read shows that reading metadata does not
    // clear it.
    in.newData = true;
    EXPECT_EQ(in.getMetaData().count("note"), 1);
    EXPECT_TRUE(in.newData);
}

}  // namespace
