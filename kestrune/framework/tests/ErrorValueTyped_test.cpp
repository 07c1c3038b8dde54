/*
 * Checks ErrorValueTyped over Node's message return types: its default state, how setError changes
 * an existing result, how a copy carries every field, and the length cap on messages.
 */
#include "framework/ErrorValueTyped.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/Node.h"

namespace {

using Result = ErrorValueTyped<Node::MsgReturnType>;

TEST(ErrorValueTypedTest, DefaultIsHandledWithoutRequests) {
    const Result result;
    EXPECT_EQ(result.returnType, Node::Handled);
    EXPECT_FALSE(result.outputsDirty);
    EXPECT_FALSE(result.edgesChanged);
    EXPECT_FALSE(result.policyChanged);
    EXPECT_EQ(result.getMsg(), "");
}

TEST(ErrorValueTypedTest, SetErrorKeepsTheRequestsAndCopiesCarryEverything) {
    Result result;
    result.policyChanged = true;
    // setError changes result itself, as the later copy shows, and keeps the policyChanged request
    // that was set before it.
    const Result answer = result.setError(Node::Failed, "refused %s", "value");
    EXPECT_EQ(answer.returnType, Node::Failed);
    EXPECT_EQ(answer.getMsg(), "refused value");
    EXPECT_TRUE(answer.policyChanged);

    Result copy;
    copy = result;
    EXPECT_EQ(copy.returnType, Node::Failed);
    EXPECT_TRUE(copy.policyChanged);
    EXPECT_FALSE(copy.outputsDirty);

    const std::string longText(3000, 'x');
    // A 3000-character argument yields a 2047-character message, so formatted text is cut at that
    // length.
    EXPECT_EQ(Result(Node::UnknownMessage, "%s", longText.c_str()).getMsg().size(), 2047u);
}

}  // namespace
