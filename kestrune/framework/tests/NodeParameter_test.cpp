/*
 * Tests NodeParameter, a typed value registered in a ParameterList under its name, and
 * NodeCustomParameter, which hands the message to a handler. The default text is parsed when the
 * parameter is built and checked by the optional validator, and the list supplies the
 * declarations. receive checks the message's type and the validator, then compares the value with
 * the stored one. Only on a real change does it store the new value, set the caller's changed flag
 * and run any whenChanged action.
 */
#include "framework/NodeParameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"

namespace {

using ::testing::HasSubstr;

const ElementIdHashedString kNode("Gain", "g");

ErrorValue atMostTen(const int& value) {
    // Validator used as a parameter's check: values above 10 fail with a formatted message, and
    // all others pass.
    return value > 10 ? ErrorValue("%d is more than 10", value) : ErrorValue();
}

TEST(NodeParameterTest, DefaultsAreReadLikeThePluginsTable) {
    ParameterList list;
    const NodeParameter<int> count(list, "count", "7abc");
    const NodeParameter<double> gain(list, "gain", "1.5");
    const NodeParameter<bool> flag(list, "flag", "true");
    const NodeParameter<std::string> name(list, "name", "Torva");
    // The default 7abc is read up to the first non-digit, giving 7, while the declaration keeps
    // the whole text.
    EXPECT_EQ(count, 7);
    EXPECT_EQ(gain, 1.5);
    EXPECT_TRUE(flag.get());
    EXPECT_EQ(name, "Torva");

    MessageDeclarationMap declarations;
    list.declare(declarations);
    ASSERT_EQ(declarations.size(), 4u);
    EXPECT_EQ(declarations["count"].type, MessageTypeInt);
    EXPECT_EQ(declarations["gain"].type, MessageTypeDouble);
    EXPECT_EQ(declarations["flag"].type, MessageTypeBool);
    EXPECT_EQ(declarations["name"].type, MessageTypeString);
    EXPECT_EQ(count.declaration().text, "7abc");
}

TEST(NodeParameterTest, DeclarationMistakesAreLoud) {
    ParameterList list;
    const NodeParameter<int> first(list, "count", "1");
    // A second parameter with a name already in the list throws, and so does a default the
    // validator refuses. Neither is added, leaving only count.
    EXPECT_EQ(kestrune_test::thrownMessage([&] { NodeParameter<int> again(list, "count", "2"); }),
              "Parameter 'count' is declared twice");
    EXPECT_THAT(kestrune_test::thrownMessage(
                    [&] { NodeParameter<int> refused(list, "limit", "11", atMostTen); }),
                HasSubstr("Default '11' of parameter 'limit' is invalid"));
    EXPECT_EQ(list.all().size(), 1u);
}

TEST(NodeParameterTest, ReceiveChecksComparesAndStores) {
    ParameterList list;
    NodeParameter<int> limit(list, "limit", "5", atMostTen);
    int changes = 0;
    limit.whenChanged([&] { ++changes; });
    // Cases run in order on one parameter. 8 changes it, and 8 again does not. 11 fails the
    // validator, and a double or an empty any fails the type check, naming the type found. -3
    // changes it again. Each failure keeps 8.
    const struct {
        boost::any value;
        Node::MsgReturnType type;
        bool changed;
        int after;
        const char* text;
    } cases[] = {
        {8, Node::Handled, true, 8, ""},
        {8, Node::Handled, false, 8, ""},
        {11, Node::Failed, false, 8, "11 is more than 10"},
        {8.0, Node::Failed, false, 8, "invalid data type double in message 'limit'"},
        {boost::any(), Node::Failed, false, 8, "invalid data type void in message 'limit'"},
        {-3, Node::Handled, true, -3, ""},
    };
    int expectedChanges = 0;
    for (const auto& c : cases) {
        // Starts opposite to the expected flag, so every case proves that receive wrote it.
        bool changed = !c.changed;
        const Node::MsgResult answer = limit.receive(kNode, NamedValue("limit", c.value), changed);
        expectedChanges += c.changed ? 1 : 0;
        EXPECT_EQ(answer.returnType, c.type) << c.text;
        EXPECT_EQ(changed, c.changed) << c.text;
        EXPECT_EQ(limit, c.after) << c.text;
        EXPECT_THAT(answer.getMsg(), HasSubstr(c.text));
        EXPECT_FALSE(answer.outputsDirty || answer.policyChanged || answer.edgesChanged);
    }
    // The action ran once for each case that changed the value and for no other.
    EXPECT_EQ(changes, expectedChanges);
}

TEST(NodeParameterTest, AFailingChangeActionIsAnswered) {
    ParameterList list;
    NodeParameter<std::string> mode(list, "mode", "a");
    // The action throws only after the new value has been stored.
    mode.whenChanged([] { throw ErrorValue("rebuild failed"); });
    bool changed = false;
    const Node::MsgResult answer =
        mode.receive(kNode, NamedValue("mode", std::string("b")), changed);
    // The throw becomes a Failed answer whose text names the node and the message.
    EXPECT_EQ(answer.returnType, Node::Failed);
    EXPECT_THAT(answer.getMsg(), HasSubstr("ElementID(Gain:g): unknown data type "));
    EXPECT_THAT(answer.getMsg(), HasSubstr(" in message 'mode'."));
    // The value is kept, so the node still learns that it changed.
    EXPECT_TRUE(changed);
    EXPECT_EQ(mode, "b");
}

TEST(NodeParameterTest, ACustomMessageIsDeclaredAndDispatchedLikeTheOthers) {
    ParameterList list;
    std::vector<int> table;
    // The handler decides the change: it returns whether the incoming table differs from the
    // stored one, then stores it.
    NodeCustomParameter lut(
        list, "setLut", MessageTypeLut16Int, "", [&](const NamedValue& message, Node::MsgResult&) {
            const auto& values = boost::any_cast<const std::vector<int>&>(message.value);
            const bool changed = values != table;
            table = values;
            return changed;
        });
    MessageDeclarationMap declarations;
    list.declare(declarations);
    EXPECT_EQ(declarations["setLut"].type, MessageTypeLut16Int);

    bool changed = false;
    const std::vector<int> values{1, 2, 3};
    EXPECT_EQ(lut.receive(kNode, NamedValue("setLut", values), changed).returnType, Node::Handled);
    EXPECT_TRUE(changed);
    EXPECT_EQ(table, values);
    // The any_cast in the handler throws on a double, so receive answers Failed, reports no
    // change, and the table keeps its values.
    EXPECT_EQ(lut.receive(kNode, NamedValue("setLut", 1.0), changed).returnType, Node::Failed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(table, values);
}

}  // namespace
