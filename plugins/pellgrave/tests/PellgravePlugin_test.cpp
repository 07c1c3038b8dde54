/*
 * Checks the plug-in through the driver without drawing: the info record the loader reads, the
 * tables start asks for and the two controls it makes, and how act answers queries, unknown
 * actions, null arguments, failed starts and a repeated start. PellgraveTest resets the host
 * before and after each test and ends every context it handed out, so contexts a test leaves open
 * are still ended.
 */
#include <cstring>
#include <string>
#include <vector>

#include "pellgrave/tests/PellgraveFixture.h"

namespace {

using standin::krl::ControlKind;

// The record is compared field by field with its expected values as they stand; the legal notice
// only has to be present and non-empty.
TEST_F(PellgraveTest, InfoRecordReadThroughTheLoader) {
    const KrlInfo* info = driver_.info();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->category, "KRL Plugins");
    EXPECT_STREQ(info->name, "Stereo Output");
    EXPECT_STREQ(info->description, "This plugin provides various stereo output options");
    EXPECT_STREQ(info->vendor, "Kestrune");
    ASSERT_NE(info->legal_notice, nullptr);
    EXPECT_GT(std::strlen(info->legal_notice), 0u);
    EXPECT_STREQ(info->identifier, "7c17dcb0-b0fc-11df-94e2-0800200c9a66");
    EXPECT_EQ(info->value_48, 1);
    EXPECT_EQ(info->value_52, 0);
    EXPECT_EQ(info->value_56, 48);
    EXPECT_EQ(info->value_60, 0);
    EXPECT_STREQ(info->text_64, "");
    EXPECT_EQ(info->value_72, 2);
    EXPECT_EQ(info->value_76, 2);
    EXPECT_STREQ(info->text_80, "Left,Right");
    EXPECT_EQ(info->value_88, 3);
    const uint8_t zero[sizeof info->tail] = {};
    EXPECT_EQ(std::memcmp(info->tail, zero, sizeof zero), 0);
}

// Start asks for the host tables in a fixed order, then registers Mode, an option whose five items
// follow the StereoMode order, and Reverse, a boolean; both start at 0. End clears the instance
// pointer again.
TEST_F(PellgraveTest, StartAsksForTheTablesInOrderAndMakesBothControls) {
    KrlContext* instance = context();
    ASSERT_TRUE(driver_.start(instance));
    EXPECT_NE(instance->instance, nullptr);
    EXPECT_EQ(standin::krl::interface_requests(),
              (std::vector<std::string>{"Log", "OpenGLv1", "Ctrl", "Image"}));
    const auto controls = standin::krl::controls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].kind, ControlKind::option);
    EXPECT_EQ(controls[0].name, "Mode");
    EXPECT_EQ(controls[0].format, "Mode: %s");
    EXPECT_EQ(controls[0].items, "Side by side,Over/under,Line interleave,Checkerboard,Anaglyph");
    EXPECT_EQ(controls[0].value, 0);
    EXPECT_EQ(controls[1].kind, ControlKind::boolean);
    EXPECT_EQ(controls[1].name, "Reverse");
    EXPECT_EQ(controls[1].format, "Reverse");
    EXPECT_EQ(controls[1].value, 0);
    EXPECT_EQ(controls[1].flag, 0);
    EXPECT_TRUE(driver_.end(instance));
    EXPECT_EQ(instance->instance, nullptr);
}

// Each pass makes one table unavailable; the recorded requests stop at that table, so with
// OpenGLv1 missing they are Log then OpenGLv1, and the tables after it are never asked for.
TEST_F(PellgraveTest, AMissingTableFailsTheStartAtItsTurnWithoutControls) {
    const std::vector<std::string> order = {"Log", "OpenGLv1", "Ctrl", "Image"};
    for (size_t missing = 0; missing < order.size(); ++missing) {
        SCOPED_TRACE(order[missing]);
        // Reset clears the requests and availability of the previous pass; each pass's context
        // stays in contexts_ and is ended once more by TearDown.
        standin::reset();
        standin::krl::set_table_available(order[missing], false);
        KrlContext* instance = context();
        EXPECT_FALSE(driver_.start(instance));
        EXPECT_EQ(standin::krl::interface_requests(),
                  std::vector<std::string>(order.begin(), order.begin() + long(missing) + 1));
        EXPECT_TRUE(standin::krl::controls().empty());
        // The record stays until the instance ends.
        EXPECT_NE(instance->instance, nullptr);
        EXPECT_TRUE(driver_.end(instance));
        EXPECT_EQ(instance->instance, nullptr);
    }
}

TEST_F(PellgraveTest, QueryWritesTrueIntoTheByte) {
    KrlContext* instance = started();
    unsigned char answer = 0;
    EXPECT_TRUE(driver_.act(instance, KRL_ACTION_QUERY, &answer));
    EXPECT_EQ(answer, 1);
}

TEST_F(PellgraveTest, UnknownActionsAnswerFalseAndChangeNothing) {
    KrlContext* instance = context();
    // The context was never started, so none of these codes may make a record, ask for a table or
    // make a control, whatever extra argument follows.
    for (int action : {2, 3, 4, 7, -1, 1000}) {
        SCOPED_TRACE(action);
        unsigned char byte = 0;
        EXPECT_FALSE(driver_.act(instance, action, &byte, 7));
        EXPECT_EQ(byte, 0);
    }
    EXPECT_EQ(instance->instance, nullptr);
    EXPECT_TRUE(standin::krl::interface_requests().empty());
    EXPECT_TRUE(standin::krl::controls().empty());
}

// Null data or a null context is refused before any eye texture is acquired, and the query byte
// stays untouched.
TEST_F(PellgraveTest, NullDataOrContextAnswersFalse) {
    KrlContext* instance = started();
    unsigned char byte = 0;
    KrlRenderRequest request{0.0, standin::krl::output(), 16, 16};
    EXPECT_FALSE(driver_.act(instance, KRL_ACTION_QUERY, nullptr));
    EXPECT_FALSE(driver_.act(instance, KRL_ACTION_RENDER, nullptr));
    EXPECT_FALSE(driver_.act(nullptr, KRL_ACTION_QUERY, &byte));
    EXPECT_EQ(byte, 0);
    EXPECT_FALSE(driver_.act(nullptr, KRL_ACTION_RENDER, &request));
    EXPECT_FALSE(driver_.act(nullptr, KRL_ACTION_INIT));
    EXPECT_FALSE(driver_.act(nullptr, KRL_ACTION_EXIT));
    EXPECT_TRUE(standin::krl::acquire_calls().empty());
}

// The failed start still leaves a record, so render must check more than the record: it acquires
// nothing and queries no control.
TEST_F(PellgraveTest, RenderBeforeAnySuccessfulStartDrawsNothing) {
    standin::krl::set_table_available("Image", false);
    KrlContext* instance = context();
    EXPECT_FALSE(driver_.start(instance));
    KrlRenderRequest request{0.0, standin::krl::output(), 16, 16};
    EXPECT_FALSE(driver_.act(instance, KRL_ACTION_RENDER, &request));
    EXPECT_TRUE(standin::krl::acquire_calls().empty());
    EXPECT_EQ(standin::krl::unknown_control_queries(), 0);
}

// A second start on the same context returns true, keeps the same record and registers no more
// controls.
TEST_F(PellgraveTest, StartingTwiceKeepsOneRecordAndOneSetOfControls) {
    KrlContext* instance = started();
    void* record = instance->instance;
    EXPECT_TRUE(driver_.start(instance));
    EXPECT_EQ(instance->instance, record);
    EXPECT_EQ(standin::krl::controls().size(), 2u);
}

}  // namespace
