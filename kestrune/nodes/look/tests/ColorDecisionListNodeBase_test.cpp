/*
 * Checks the colour decision list bases without a node. The cases cover the tables built from
 * slope, offset and power, and the answers to grade, mode and action messages. They also cover
 * saving and restoring the grade and the saturation. For the Vyd variant they cover its triplets,
 * its power handling and its grade messages. The last test covers the arithmetic helpers
 * roundHalfEven, readBlankSeparatedNumbers and formatTriplet.
 */
#include "nodes/look/ColorDecisionListNodeBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/look/ColorDecisionListNodeBaseVyd.h"
#include "nodes/look/LookArithmetic.h"

namespace {

const ElementIdHashedString kId("ColorDecisionList", "n");

// One expected table entry: an index into a channel and the value stored at that index.
struct Entry {
    uint32_t index;
    unsigned short value;
};

void expectEntries(const ColorDecisionListGrade& base, uint32_t channel,
                   const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        EXPECT_EQ(base.lut.channel(channel)[entry.index], entry.value) << "entry " << entry.index;
    }
}

TEST(ColorDecisionListNodeBase, TablesFollowTheGrade) {
    // Worked entries: with slope 2, 32767 doubles to 65534, while 32768 would give 65536 and is
    // held at 65535. With power 0.5, 16384 is a quarter of full scale and its root is half, 32768.
    // With offset 0.5, entry 0 becomes 32768, and entries from 32768 up saturate.
    const struct {
        const char* name;
        std::vector<NamedValue> messages;
        uint32_t channel;
        std::vector<Entry> entries;
    } cases[] = {
        {"identity", {}, 1, {{0, 0}, {1, 1}, {32768, 32768}, {65535, 65535}}},
        {"slope 2",
         {NamedValue("redSlope", 2.0)},
         0,
         {{32767, 65534}, {32768, 65535}, {40000, 65535}}},
        {"offset -0.1",
         {NamedValue("greenOffset", -0.1)},
         1,
         {{0, 0}, {6554, 0}, {6555, 1}, {65535, 58982}}},
        {"power 0.5", {NamedValue("bluePower", 0.5)}, 2, {{16384, 32768}, {0, 0}, {65535, 65535}}},
        {"offset 0.5", {NamedValue("redOffset", 0.5)}, 0, {{32768, 65535}, {0, 32768}}},
        // pow(0, p) for p <= 0 is 1 or infinite: the result is held to the range.
        {"power -1", {NamedValue("redPower", -1.0)}, 0, {{0, 65535}, {65535, 65535}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterList list;
        ColorDecisionListNodeBase base(list, kId);
        for (const NamedValue& message : c.messages) {
            // Each message must be handled and must mark the outputs dirty before the tables are
            // built.
            const Node::MsgResult answer = base.parseMessage(message);
            EXPECT_EQ(answer.returnType, Node::Handled);
            EXPECT_TRUE(answer.outputsDirty);
        }
        base.generateLut();
        expectEntries(base, c.channel, c.entries);
    }
}

TEST(ColorDecisionListNodeBase, MessageAnswers) {
    ParameterList list;
    ColorDecisionListNodeBase base(list, kId);
    // lutDirty is cleared first, so the test can show that none of the answers below sets it
    // again.
    base.lutDirty = false;
    const struct {
        NamedValue message;
        Node::MsgReturnType type;
        const char* text;
    } cases[] = {
        {NamedValue("sourceMode", std::string("node")), Node::Failed,
         "ElementID(ColorDecisionList:n): cannot process message: Unknown source mode: 'node'"},
        {NamedValue("redSlope", 2), Node::Failed, nullptr},
        {NamedValue("redSlope", std::nan("")), Node::Failed, nullptr},
        {NamedValue("bluePower", 1.0 / 0.0), Node::Failed, nullptr},
        {NamedValue("globalOffset", 0), Node::Handled, ""},
        {NamedValue("noSuch", 1), Node::UnknownMessage,
         "ElementID(ColorDecisionList:n): unknown message type 'noSuch'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.name);
        const Node::MsgResult answer = base.parseMessage(c.message);
        EXPECT_EQ(answer.returnType, c.type);
        EXPECT_FALSE(answer.outputsDirty);
        if (c.text != nullptr) {
            EXPECT_EQ(answer.getMsg(), c.text);
        }
    }
    // None of these answers touched the tables' flag, the grade or the mode.
    EXPECT_FALSE(base.lutDirty);
    EXPECT_EQ(base.slope[0], 1.0);
    EXPECT_EQ(base.sourceMode, ColorDecisionListGrade::SourceNode);

    // One global offset sets all three; the same again changes nothing.
    EXPECT_TRUE(base.parseMessage(NamedValue("globalOffset", 5)).outputsDirty);
    EXPECT_FALSE(base.parseMessage(NamedValue("globalOffset", 5)).outputsDirty);
    EXPECT_EQ(base.globalOffset, (std::array<int32_t, 3>{{5, 5, 5}}));
    // A new mode is recorded for the node's next frame, the tables stay.
    base.lutDirty = false;
    // Changing the mode only records the change; lutDirty stays false.
    EXPECT_TRUE(base.parseMessage(NamedValue("sourceMode", std::string("Header"))).outputsDirty);
    EXPECT_TRUE(base.sourceModeChanged);
    EXPECT_FALSE(base.lutDirty);
    // The cdlFileName action only records a request, while an unknown action is answered with an
    // error text.
    EXPECT_FALSE(base.executeAction("cdlFileName").isError());
    EXPECT_TRUE(base.cdlFileRequested);
    EXPECT_EQ(base.executeAction("load").getMsg(),
              "ElementID(ColorDecisionList:n): cannot execute action: unknown action 'load'");
}

TEST(ColorDecisionListNodeBase, SaveAndRestore) {
    ParameterList list;
    ColorDecisionListNodeBase base(list, kId);
    // Nothing kept: the grade stays as it is.
    EXPECT_FALSE(base.restoreNodeValues());
    EXPECT_EQ(base.slope, (ColorDecisionListGrade::Rgb{{1.0, 1.0, 1.0}}));
    static_cast<void>(base.parseMessage(NamedValue("redSlope", 1.5)));
    // The saved grade has red slope 1.5 and power 1. Restoring undoes both later changes, and a
    // second restore finds nothing left.
    base.saveNodeValues();
    base.slope = {3.0, 3.0, 3.0};
    base.power = {0.0, 0.0, 0.0};
    EXPECT_TRUE(base.restoreNodeValues());
    EXPECT_EQ(base.slope, (ColorDecisionListGrade::Rgb{{1.5, 1.0, 1.0}}));
    EXPECT_EQ(base.power, (ColorDecisionListGrade::Rgb{{1.0, 1.0, 1.0}}));
    EXPECT_FALSE(base.restoreNodeValues());
}

TEST(ColorDecisionListNodeBase, SaturationGivesLumaAtZero) {
    ParameterList list;
    ColorDecisionListNodeBase base(list, kId);
    static_cast<void>(base.parseMessage(NamedValue("saturationParameter", 0.0)));
    double r = 0.8, g = 0.2, b = 0.4;
    base.saturate(r, g, b);
    // These are the Rec. 709 luma weights. For 0.8, 0.2 and 0.4 the luma is 0.17008 + 0.14304 +
    // 0.02888 = 0.342.
    const double luma = 0.7152 * 0.2 + 0.2126 * 0.8 + 0.0722 * 0.4;
    EXPECT_DOUBLE_EQ(r, luma);
    EXPECT_DOUBLE_EQ(g, luma);
    EXPECT_DOUBLE_EQ(b, luma);
    // With saturation 3, luma 0.29896 gives red 0.29896 + 3 x 0.60104 = 2.1, clamped to 1, and
    // green 0.29896 - 3 x 0.19896 = -0.298, clamped to 0.
    static_cast<void>(base.parseMessage(NamedValue("saturationParameter", 3.0)));
    r = 0.9, g = 0.1, b = 0.5;
    base.saturate(r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 0.0);
}

TEST(ColorDecisionListNodeBaseVyd, Triplets) {
    const ElementIdHashedString id("ColorDecisionListVyd", "n");
    // A leading word is skipped, a fourth number is ignored, and a number followed by letters
    // still reads as that number.
    const struct {
        const char* name;
        const char* message;
        const char* text;
        ColorDecisionListGrade::Rgb stored;
    } cases[] = {
        {"double space", "setRgbSlope", "1.5  1.0 1.0", {{1.5, 1.0, 1.0}}},
        {"word first", "setRgbSlope", "abc 1 2 3", {{1.0, 2.0, 3.0}}},
        {"four numbers", "setRgbOffset", "0.5 -1 2 7", {{0.5, -1.0, 2.0}}},
        {"trailing text", "setRgbPower", "1.5x 2 3", {{1.5, 2.0, 3.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterList list;
        ColorDecisionListNodeBaseVyd base(list, id);
        const Node::MsgResult answer =
            base.parseMessage(NamedValue(c.message, std::string(c.text)));
        EXPECT_EQ(answer.returnType, Node::Handled);
        const std::string name = c.message;
        const ColorDecisionListGrade::Rgb& stored =
            name == "setRgbSlope" ? base.slope
                                  : (name == "setRgbOffset" ? base.offset : base.power);
        EXPECT_EQ(stored, c.stored);
    }
    ParameterList list;
    ColorDecisionListNodeBaseVyd base(list, id);
    // Double spaces parse to the same triplet, so the second message is not dirty.
    EXPECT_TRUE(
        base.parseMessage(NamedValue("setRgbSlope", std::string("1.5 1.0 1.0"))).outputsDirty);
    EXPECT_FALSE(
        base.parseMessage(NamedValue("setRgbSlope", std::string("1.5  1.0 1.0"))).outputsDirty);
    // Fewer than three numbers, or not finite: refused, the triplet kept.
    for (const char* text : {"1 2", "", "1,2,3", "1 nan 2"}) {
        SCOPED_TRACE(text);
        const Node::MsgResult answer =
            base.parseMessage(NamedValue("setRgbSlope", std::string(text)));
        EXPECT_EQ(answer.returnType, Node::Failed);
        EXPECT_EQ(base.slope, (ColorDecisionListGrade::Rgb{{1.5, 1.0, 1.0}}));
    }
    // A number sent in place of text is refused.
    EXPECT_EQ(base.parseMessage(NamedValue("setRgbSlope", 1.0)).returnType, Node::Failed);
}

TEST(ColorDecisionListNodeBaseVyd, TablesUseTheClampedReciprocalPower) {
    const ElementIdHashedString id("ColorDecisionListVyd", "n");
    // Power p acts through its reciprocal: power 2 takes 16384, a quarter, to its square root
    // 32768, and power 0.5 squares 32768 to 16384. Power 4 gives the same entry as power 2, so the
    // exponent does not go below one half.
    const struct {
        const char* name;
        const char* message;
        const char* text;
        uint32_t channel;
        std::vector<Entry> entries;
    } cases[] = {
        {"identity", "setRgbSlope", "1 1 1", 0, {{0, 0}, {16384, 16384}, {65535, 65535}}},
        {"power 2", "setRgbPower", "2 2 2", 1, {{16384, 32768}}},
        {"power 4", "setRgbPower", "4 4 4", 2, {{16384, 32768}}},
        {"power 0.5", "setRgbPower", "0.5 1 1", 0, {{32768, 16384}}},
        // Offset 0.8 acts as 0.5.
        {"offset 0.8", "setRgbOffset", "0.8 0 0", 0, {{0, 32768}, {32768, 65535}}},
        {"slope 0", "setRgbSlope", "0 1 1", 0, {{65535, 32768}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterList list;
        ColorDecisionListNodeBaseVyd base(list, id);
        EXPECT_EQ(base.parseMessage(NamedValue(c.message, std::string(c.text))).returnType,
                  Node::Handled);
        base.generateLut();
        expectEntries(base, c.channel, c.entries);
    }
    ParameterList list;
    ColorDecisionListNodeBaseVyd base(list, id);
    static_cast<void>(base.parseMessage(NamedValue("setRgbPower", std::string("0.25 1 4"))));
    // The three triplets come in the order slope, offset, power, each formatted back from the
    // stored values.
    const std::vector<NamedValue> announced = base.gradeMessages();
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced[0].name, "setRgbSlope");
    EXPECT_EQ(boost::any_cast<std::string>(announced[0].value), "1 1 1");
    EXPECT_EQ(announced[2].name, "setRgbPower");
    EXPECT_EQ(boost::any_cast<std::string>(announced[2].value), "0.25 1 4");
}

TEST(LookArithmetic, RoundHalfEvenAndNumbers) {
    // Halves go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4, -0.5 becomes 0 and 32767.5
    // becomes 32768.
    const struct {
        double x;
        double rounded;
    } cases[] = {{1.5, 2.0},   {2.5, 2.0},         {3.5, 4.0}, {-0.5, 0.0},
                 {-1.5, -2.0}, {32767.5, 32768.0}, {0.4, 0.0}, {-200.2, -200.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfEven(c.x), c.rounded) << c.x;
    }
    // A tab does not separate numbers here: "1\t2" reads only as 1, followed by 3.
    EXPECT_EQ(readBlankSeparatedNumbers("1\t2 3"), (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(formatTriplet(0.5, 0.0, -0.25), "0.5 0 -0.25");
    // The numbers are written with six significant digits, in the manner of printf's %g.
    EXPECT_EQ(formatTriplet(1.0 / 3.0, 1e7, 2.0), "0.333333 1e+07 2");
}

}  // namespace
