/*
 * Tests the base Node class through ProbeNode, a portless node whose only message is "level". Log
 * capture is restarted before each test, so initialisation can be counted by the log lines it
 * writes. The tests cover one-time initialisation from either process or executeAction, equality
 * by id hash only, channel helpers without a channel, and the three kinds of result receiveMsg can
 * give.
 */
#include "framework/Node.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/tests/support/CapturedLog.h"

namespace {

using kestrune_test::takeLoggedTexts;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A node with no ports that knows one double message, "level".
class ProbeNode : public Node {
public:
    using Node::Node;
    std::vector<NodeConnection> getInternalEdges() override { return {}; }
    NodePortOut* getOutPort(const std::string&) override { return nullptr; }
    NodePortIn* getInPort(const std::string&) override { return nullptr; }
    void setDirty() override {}
    void reparentPorts(Node*) override {}
    // Any name other than "level" is passed to unknownMessage. applyMessage converts the value to
    // double and runs the handler, reporting a failed conversion or a thrown exception as a Failed
    // result.
    MsgResult receiveMsg(const NamedValue& message) override {
        if (message.name != "level") {
            return unknownMessage(message);
        }
        return applyMessage<double>(message, [this](double value, MsgResult& result) {
            // The throw comes before the assignment, so a refused value leaves `level` at its
            // previous value.
            if (value < 0.0) {
                throw std::runtime_error("negative");
            }
            level = value;
            // `outputsDirty` is set only on success; a failed conversion returns it false.
            result.outputsDirty = true;
        });
    }
    double level = 0.0;
};

class NodeTest : public ::testing::Test {
protected:
    // Capture restarts per test so takeLoggedTexts returns only this test's lines.
    void SetUp() override { kestrune_test::startLogCapture(); }
    ProbeNode node{ElementIdHashedString("Probe", "p1")};
};

// Two calls log "Initializing" once, because `initialised` stays set after the first.
TEST_F(NodeTest, ProcessInitialisesOnce) {
    node.process(nullptr, nullptr);
    node.process(nullptr, nullptr);
    EXPECT_TRUE(node.initialised);
    EXPECT_THAT(takeLoggedTexts(), ElementsAre("ElementID(Probe:p1)::Initializing"));
}

// The action initialises the node, so the later process writes no second log line.
TEST_F(NodeTest, ExecuteActionInitialisesBeforeProcess) {
    EXPECT_FALSE(node.executeAction("anything").isError());
    node.process(nullptr, nullptr);
    EXPECT_FALSE(node.executeAction("again").isError());
    EXPECT_EQ(takeLoggedTexts().size(), 1u);
}

TEST_F(NodeTest, EqualityComparesOnlyTheHash) {
    // djb2 over the joined names: "ab" + "c" and "a" + "bc" collide.
    const ProbeNode first(ElementIdHashedString("ab", "c"));
    const ProbeNode second(ElementIdHashedString("a", "bc"));
    const ProbeNode third(ElementIdHashedString("a", "bd"));
    // The two ids share a hash, so the nodes compare equal although their names differ.
    EXPECT_TRUE(first == second);
    EXPECT_FALSE(first == third);
}

// Without an open channel, each helper still reports success.
TEST_F(NodeTest, ChannelHelpersSucceedWithoutAChannel) {
    EXPECT_FALSE(node.openChannel().isError());
    EXPECT_FALSE(node.putToChannel(NamedValue("x", 1), true).isError());
    EXPECT_FALSE(node.closeChannel().isError());
}

TEST_F(NodeTest, MessageAnswers) {
    Node::MsgResult handled = node.receiveMsg(NamedValue("level", 0.5));
    EXPECT_EQ(handled.returnType, Node::Handled);
    EXPECT_TRUE(handled.outputsDirty);
    EXPECT_EQ(node.level, 0.5);

    const Node::MsgResult unknown = node.receiveMsg(NamedValue("levels", 0.5));
    EXPECT_EQ(unknown.returnType, Node::UnknownMessage);
    EXPECT_EQ(unknown.getMsg(), "ElementID(Probe:p1): unknown message type 'levels'");

    // The int 3 is not converted to double; the any_cast needs the exact type, so the result is
    // Failed with the cast message.
    const Node::MsgResult wrongType = node.receiveMsg(NamedValue("level", 3));
    EXPECT_EQ(wrongType.returnType, Node::Failed);
    EXPECT_FALSE(wrongType.outputsDirty);
    EXPECT_EQ(wrongType.getMsg(),
              "ElementID(Probe:p1): invalid data type int in message 'level' "
              "(boost::bad_any_cast: failed conversion using boost::any_cast).");

    const Node::MsgResult empty = node.receiveMsg(NamedValue("level", boost::any()));
    EXPECT_THAT(empty.getMsg(), HasSubstr("invalid data type void in message 'level'"));

    // An exception from the handler becomes a Failed result with its own message, and the earlier
    // level 0.5 is kept.
    const Node::MsgResult thrown = node.receiveMsg(NamedValue("level", -1.0));
    EXPECT_EQ(thrown.returnType, Node::Failed);
    EXPECT_EQ(thrown.getMsg(), "ElementID(Probe:p1): unknown data type double in message 'level'.");
    EXPECT_EQ(node.level, 0.5);
}

TEST_F(NodeTest, OutsideTextInANameIsNotAFormat) {
    // The name is copied literally into the message, so % sequences are not read as format
    // directives.
    const Node::MsgResult unknown = node.receiveMsg(NamedValue("%s%n", 1));
    EXPECT_EQ(unknown.getMsg(), "ElementID(Probe:p1): unknown message type '%s%n'");
}

TEST(NodeConnectionTest, HoldsTheTwoPortIds) {
    // The constructor takes the in port id first and the out port id second.
    const NodeConnection edge(ElementIdHashedString("T:n", "in"),
                              ElementIdHashedString("T:n", "out"));
    EXPECT_EQ(edge.getInPortId().getInstanceName(), "in");
    EXPECT_EQ(edge.getOutPortId().getInstanceName(), "out");
}

}  // namespace
