/*
 * Tests how NodeComHub dispatches a sender's batch: values go to receivers either by value name or
 * through the "*" wildcard, and entries flagged for saving go to a NodeComStorage.
 * RecordingStorage notes each save as instance.name and replays scripted answers in order, and the
 * fixture records each delivery signal as sender, receiver and value names.
 */
#include "framework/NodeComHub.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/NodeChannel.h"

namespace {

const ElementIdHashedString kSender("Grade", "A");

// Records what the hub saves and answers scripted results.
class RecordingStorage : public NodeComStorage {
public:
    // Pops the next scripted answer; once the script is used up it returns a default ErrorValue.
    ErrorValue store(const ElementIdHashedString& node, NamedValue value) override {
        saved.push_back(node.getInstanceName() + "." + value.name);
        ErrorValue answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        return answer;
    }
    std::vector<std::string> saved;
    std::vector<ErrorValue> answers;
};

// Every entry gets the value 1.0 and the same save flag.
std::vector<NodeChannelEntry> batch(const std::vector<std::string>& names, int32_t save) {
    std::vector<NodeChannelEntry> entries;
    for (const std::string& name : names) {
        entries.push_back(NodeChannelEntry{NamedValue(name, 1.0), save});
    }
    return entries;
}

class NodeComHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub.deliverySignal().connect([this](const ElementIdHashedString& sender, int32_t receiver,
                                            const std::vector<NamedValue>& values) {
            std::vector<std::string> names;
            for (const NamedValue& value : values) {
                names.push_back(value.name);
            }
            deliveries.push_back({sender.getInstanceName(), receiver, names});
        });
    }

    struct Delivery {
        std::string sender;
        int32_t receiver;
        std::vector<std::string> names;
    };
    RecordingStorage storage;
    NodeComHub hub{&storage};
    std::vector<Delivery> deliveries;
};

// Worked routing: receiver 1 gets gain and lift through its wildcard, and receiver 2 gets gain by
// name plus gain and lift by wildcard, so gain twice. Deliveries come out in receiver order, 1
// then 2, not in the order the routes were added.
TEST_F(NodeComHubTest, RoutesByNameAndWildcardInReceiverOrder) {
    hub.addRoute(kSender, "gain", 2);
    hub.addRoute(kSender, "*", 1);
    hub.addRoute(kSender, "*", 2);
    NodeChannel channel(&hub);
    ASSERT_FALSE(channel.open(kSender).isError());
    ASSERT_FALSE(channel.put(NamedValue("gain", 1.0), 0).isError());
    ASSERT_FALSE(channel.put(NamedValue("lift", 0.1), 0).isError());
    EXPECT_FALSE(channel.close().isError());

    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].sender, "A");
    EXPECT_EQ(deliveries[0].receiver, 1);
    EXPECT_EQ(deliveries[0].names, (std::vector<std::string>{"gain", "lift"}));
    EXPECT_EQ(deliveries[1].receiver, 2);
    EXPECT_EQ(deliveries[1].names, (std::vector<std::string>{"gain", "gain", "lift"}));
    // Entries put with 0 are not saved.
    EXPECT_TRUE(storage.saved.empty());
}

TEST_F(NodeComHubTest, SenderWithoutRoutesGetsNothingDeliveredOrSaved) {
    hub.addRoute(ElementIdHashedString("Grade", "B"), "*", 1);
    // Routes of sender B do not apply to A, so a saving batch from A is neither delivered nor
    // stored.
    EXPECT_FALSE(hub.dispatch(kSender, batch({"gain"}, 1)).isError());
    EXPECT_TRUE(deliveries.empty());
    EXPECT_TRUE(storage.saved.empty());
}

TEST_F(NodeComHubTest, LastStorageAnswerWinsAndDeliveryStillHappens) {
    hub.addRoute(kSender, "gain", 3);
    storage.answers = {ErrorValue("first failed"), ErrorValue()};
    // The failure of the first store is overtaken by the later success, so dispatch succeeds.
    EXPECT_FALSE(hub.dispatch(kSender, batch({"gain", "lift"}, 1)).isError());
    EXPECT_EQ(storage.saved, (std::vector<std::string>{"A.gain", "A.lift"}));

    storage.answers = {ErrorValue(), ErrorValue("second failed")};
    const ErrorValue result = hub.dispatch(kSender, batch({"gain", "lift"}, 1));
    // Here the last store fails, and that error becomes the result.
    EXPECT_EQ(result.getMsg(), "second failed");
    ASSERT_EQ(deliveries.size(), 2u);
    // The second dispatch is still delivered; only gain reaches receiver 3, though lift was saved.
    EXPECT_EQ(deliveries[1].names, (std::vector<std::string>{"gain"}));
}

}  // namespace
