/*
 * Tests the one-input image node base through GainNode fed by SourceNode: the disable message and
 * how it moves the input's access policy, passing the input through while disabled, port lookups
 * and their logging, internal edges, and construction checks on alignment and allocator. SetUp
 * fills the source with 100, sets the gain to 2.0 and clears the log, so an enabled process yields
 * 200.
 */
#include "framework/NodeImgProcMonadic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixtureNodes.h"
#include "core/tests/ThrownMessage.h"

namespace {

using kestrune_test::allSamplesAre;
using kestrune_test::GainNode;
using kestrune_test::SourceNode;
using kestrune_test::takeLoggedLines;
using kestrune_test::takeLoggedTexts;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class MonadicTest : public ::testing::Test {
protected:
    void SetUp() override {
        kestrune_test::startLogCapture();
        source.value = 100;
        source.process(nullptr, nullptr);
        gain.inPort.connect(&source.outPort);
        gain.gain = 2.0;
        takeLoggedTexts();
    }

    // Sends disable with a bool payload.
    Node::MsgResult disable(bool value) { return gain.receiveMsg(NamedValue("disable", value)); }

    SourceNode source{ElementIdHashedString("Source", "s"), Brovik::ImgAlignment(), nullptr};
    GainNode gain{ElementIdHashedString("Gain", "g"), Brovik::ImgAlignment(), nullptr};
};

TEST_F(MonadicTest, NodeThatCannotBeDisabledIgnoresDisable) {
    gain.canDisable = false;
    // With canDisable off, even a double payload is answered Handled with no flags set, and it is
    // only logged at debug level.
    const Node::MsgResult answer = gain.receiveMsg(NamedValue("disable", 1.5));
    EXPECT_EQ(answer.returnType, Node::Handled);
    EXPECT_FALSE(answer.outputsDirty || answer.policyChanged || answer.edgesChanged);
    EXPECT_FALSE(gain.disabled);
    EXPECT_EQ(gain.inPort.dataAccessPolicy, DataAccessRead);
    EXPECT_THAT(takeLoggedLines(),
                ElementsAre(HasSubstr(" DBG: ElementID(Gain:g)::receiveMsg: Received message "
                                      "disable but node cannot be disabled.")));
}

TEST_F(MonadicTest, DisableAndEnableSwitchThePolicy) {
    const struct {
        DataAccessPolicy policyBefore;
        bool disabledBefore;
        bool value;
        bool flags;
        DataAccessPolicy policyAfter;
        const char* logged;
    } cases[] = {
        {DataAccessRead, false, true, true, DataAccessPropagate, "receiveMsg: Disabling node."},
        {DataAccessPropagate, false, true, false, DataAccessPropagate,
         "receiveMsg: Disabling node."},
        {DataAccessPropagate, true, false, true, DataAccessRead, "receiveMsg: Enabling node."},
        {DataAccessPropagate, true, true, false, DataAccessPropagate, nullptr},
        {DataAccessRead, false, false, false, DataAccessRead, nullptr},
    };
    // Reading the table: the log line follows a change of disabled, while outputsDirty,
    // policyChanged and the output's dirty flag follow a change of policy. Row two disables a node
    // whose policy is already Propagate, so it logs but sets no flags; rows four and five repeat
    // the current state and log nothing.
    for (const auto& c : cases) {
        gain.inPort.dataAccessPolicy = c.policyBefore;
        gain.disabled = c.disabledBefore;
        // Reset so that the dirty check sees only this message.
        gain.outPort.dirty = false;
        const Node::MsgResult answer = disable(c.value);
        EXPECT_EQ(answer.returnType, Node::Handled);
        EXPECT_EQ(answer.outputsDirty, c.flags);
        EXPECT_EQ(answer.policyChanged, c.flags);
        EXPECT_FALSE(answer.edgesChanged);
        EXPECT_EQ(gain.outPort.dirty, c.flags);
        EXPECT_EQ(gain.disabled, c.value);
        EXPECT_EQ(gain.inPort.dataAccessPolicy, c.policyAfter);
        const auto texts = takeLoggedTexts();
        if (c.logged != nullptr) {
            EXPECT_THAT(texts, ElementsAre(std::string("ElementID(Gain:g)::") + c.logged));
        } else {
            EXPECT_TRUE(texts.empty());
        }
    }
}

TEST_F(MonadicTest, DisableWithAnotherValueTypeChangesNothing) {
    const Node::MsgResult answer = disable(false);
    EXPECT_EQ(answer.returnType, Node::Handled);
    // A double payload fails with the cast error and leaves the node enabled with its Read policy.
    const Node::MsgResult wrong = gain.receiveMsg(NamedValue("disable", 1.0));
    EXPECT_EQ(wrong.returnType, Node::Failed);
    EXPECT_THAT(wrong.getMsg(), HasSubstr("ElementID(Gain:g): invalid data type double in message "
                                          "'disable' (boost::bad_any_cast"));
    EXPECT_FALSE(gain.disabled);
    EXPECT_EQ(gain.inPort.dataAccessPolicy, DataAccessRead);
}

TEST_F(MonadicTest, DisablingWithAnUnsetPolicyIsAnswered) {
    gain.inPort.dataAccessPolicy = DataAccessUnset;
    const Node::MsgResult answer = disable(true);
    EXPECT_EQ(answer.returnType, Node::Failed);
    EXPECT_THAT(answer.getMsg(),
                HasSubstr("ElementID(Gain:g): cannot process message: Dear hacker, please specify "
                          "a DataAccessPolicy"));
    // The disabled flag is already set when the unset policy is rejected, so it stays true after
    // the failure.
    EXPECT_TRUE(gain.disabled);
}

TEST_F(MonadicTest, DisabledNodePassesItsInputThrough) {
    source.outPort.metaData.set(new MetaDatum("note", std::string("from source")));
    ASSERT_EQ(disable(true).returnType, Node::Handled);
    gain.process(nullptr, nullptr);
    EXPECT_EQ(gain.processCount, 0);
    EXPECT_FALSE(gain.outPort.dirty);
    // The same pointer for plane 2 shows that the output shares the source's buffers rather than
    // copying them.
    EXPECT_EQ(gain.outPort.image.color(2).data(), source.outPort.image.color(2).data());
    EXPECT_EQ(gain.outPort.metaData.count("note"), 1);
    // Passing the input through does not initialise the node.
    EXPECT_FALSE(gain.initialised);

    ASSERT_EQ(disable(false).returnType, Node::Handled);
    // Re-enabling drops the shared image, so the output has no planes until the next process.
    EXPECT_EQ(gain.outPort.image.colors(), 0);
    gain.process(nullptr, nullptr);
    EXPECT_TRUE(allSamplesAre(gain.outPort.image, 200));
    // The enabled run writes 100 * 2 = 200 into its own image and leaves the source at 100.
    EXPECT_TRUE(allSamplesAre(source.outPort.image, 100));
}

TEST_F(MonadicTest, PassThroughChecks) {
    // The disabled check runs first, so while the node is enabled the policy, still Read and
    // printed as 0, is reported only once disabled is set.
    EXPECT_EQ(kestrune_test::thrownMessage([&] { gain.processIfDisabled(); }),
              "NodeImgProcMonadic: internal error: processIfDisabled() called but node is not "
              "disabled.");
    gain.disabled = true;
    EXPECT_EQ(kestrune_test::thrownMessage([&] { gain.processIfDisabled(); }),
              "NodeImgProcMonadic::processIfDisabled() internal error: in port data access "
              "policy is 0 != DataAccessPropagate");
}

TEST_F(MonadicTest, PortLookups) {
    EXPECT_EQ(gain.getInPort("in"), &gain.inPort);
    EXPECT_EQ(gain.getOutPort("out"), &gain.outPort);
    // Names must match exactly: a change of case and a trailing space both fail, and each failure
    // logs one error line.
    EXPECT_THROW(gain.getOutPort("Out"), ErrorValue);
    EXPECT_THROW(gain.getInPort("in "), ErrorValue);
    const auto lines = takeLoggedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr(" ERR: ElementID(Gain:g)::Out port with ID 'Out' not found in "
                                    "node ElementID(Gain:g)"));
    EXPECT_THAT(lines[1], HasSubstr(" ERR: ElementID(Gain:g)::In port with ID 'in ' not found"));

    // A port renamed to its declared name is found under that name only.
    gain.inPort.rename("raw");
    // After the rename the port answers to its new name and no longer to in.
    EXPECT_EQ(gain.getInPort("raw"), &gain.inPort);
    EXPECT_THROW(gain.getInPort("in"), ErrorValue);
}

TEST_F(MonadicTest, EdgesDirtinessAndOwnership) {
    const std::vector<NodeConnection> edges = gain.getInternalEdges();
    ASSERT_EQ(edges.size(), 1u);
    // The single edge runs from the input port to the output port.
    EXPECT_EQ(edges[0].getInPortId().getHash(), gain.inPort.getId().getHash());
    EXPECT_EQ(edges[0].getOutPortId().getHash(), gain.outPort.getId().getHash());

    gain.outPort.dirty = false;
    gain.setDirty();
    EXPECT_TRUE(gain.outPort.dirty);

    // reparentPorts moves both ports to the given node.
    gain.reparentPorts(&source);
    EXPECT_EQ(gain.inPort.owner, &source);
    EXPECT_EQ(gain.outPort.owner, &source);
}

TEST_F(MonadicTest, OtherMessagesAreUnknownToTheBase) {
    const Node::MsgResult answer = gain.receiveMsg(NamedValue("gain2", 1.0));
    EXPECT_EQ(answer.returnType, Node::UnknownMessage);
    // Anything other than disable is unknown to the base and is named in the message.
    EXPECT_EQ(answer.getMsg(), "ElementID(Gain:g): unknown message type 'gain2'");
}

TEST(NodeImgProcTest, InvalidAlignmentIsRefusedAtConstruction) {
    Brovik::ImgAlignment alignment;
    // A zero scanline start makes the constructor throw.
    alignment.scanlinestart = 0;
    EXPECT_THROW(GainNode(ElementIdHashedString("Gain", "g"), alignment, nullptr), ErrorValue);
}

TEST(NodeImgProcTest, NodeKeepsItsOwnAllocatorClone) {
    Oxel::Memory::ManagedMemAllocator pooled;
    const GainNode node(ElementIdHashedString("Gain", "g"), Brovik::ImgAlignment(), &pooled);
    // The node holds its own allocator object: a different instance with the same name as the one
    // passed in. With nullptr it gets a standard allocator.
    ASSERT_NE(node.allocator, nullptr);
    EXPECT_NE(node.allocator.get(), &pooled);
    EXPECT_EQ(node.allocator->name(), pooled.name());
    const GainNode withoutOne(ElementIdHashedString("Gain", "h"), Brovik::ImgAlignment(), nullptr);
    EXPECT_EQ(withoutOne.allocator->name(), Oxel::Memory::StandardMemAllocator().name());
}

}  // namespace
