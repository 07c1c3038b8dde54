/*
 * Tests NodeChannel, which one node opens, fills with named values and closes as a batch handed to
 * a NodeComHub. Only one node may hold the channel at a time, and without a hub every call fails
 * with the same error.
 */
#include "framework/NodeChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const ElementIdHashedString kGain("Gain", "g1");
const ElementIdHashedString kOther("Gain", "g2");

class NodeChannelTest : public ::testing::Test {
protected:
    NodeComHub hub{nullptr};
    NodeChannel channel{&hub};
};

TEST_F(NodeChannelTest, SecondOpenNamesTheFirstNodeAndKeepsItsBatch) {
    ASSERT_FALSE(channel.open(kGain).isError());
    ASSERT_FALSE(channel.put(NamedValue("gain", 2.0), 0).isError());
    // A second open fails, names the node holding the channel, and leaves that node's batch of one
    // value untouched.
    const ErrorValue second = channel.open(kOther);
    EXPECT_TRUE(second.isError());
    EXPECT_EQ(second.getMsg(), "Channel is still opened by node 'ElementID(Gain:g1)'");
    ASSERT_EQ(channel.entries().size(), 1u);
    EXPECT_EQ(channel.entries()[0].value.name, "gain");
}

TEST_F(NodeChannelTest, PutNeedsAnOpenChannel) {
    // Putting into a channel that was never opened fails and adds no entry.
    const ErrorValue result = channel.put(NamedValue("gain", 1.0), 1);
    EXPECT_EQ(result.getMsg(), "Channel is not open");
    EXPECT_TRUE(channel.entries().empty());
}

TEST_F(NodeChannelTest, CloseEmptiesTheBatchAndAllowsReopening) {
    ASSERT_FALSE(channel.open(kGain).isError());
    ASSERT_FALSE(channel.put(NamedValue("gain", 1.0), 0).isError());
    EXPECT_FALSE(channel.close().isError());
    EXPECT_FALSE(channel.isOpen());
    EXPECT_TRUE(channel.entries().empty());
    EXPECT_FALSE(channel.open(kOther).isError());
    // Closing a fresh channel that was never opened is not an error.
    EXPECT_FALSE(NodeChannel(&hub).close().isError());
}

TEST(NodeChannelWithoutHubTest, EveryOperationAnswersTheHubError) {
    // With a null hub, open, put and close all return the same error.
    NodeChannel channel(nullptr);
    const std::vector<ErrorValue> answers = {
        channel.open(kGain), channel.put(NamedValue("gain", 1.0), 0), channel.close()};
    for (const ErrorValue& answer : answers) {
        EXPECT_TRUE(answer.isError());
        EXPECT_EQ(answer.getMsg(), "internal error: no message hub");
    }
}

}  // namespace
