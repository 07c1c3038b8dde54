/*
 * Tests the type names and typed getters of NodeMessage, which holds a name, a type code and its
 * value as text. Each getter compares the message's type with its own. On a match it converts the
 * text and writes the output; on a mismatch it sets an error and leaves the output as it was.
 * Conversion is lenient: a leading number is read and the rest ignored, and text with no number
 * gives zero.
 */
#include "framework/NodeMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NodeMessageTest, TypeNames) {
    // Codes 0 to 5 and 100 have names; others, such as 6 and 99, read as unknown.
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0, "int"},      {1, "double"},   {2, "bool"},    {3, "string"},   {4, "lumalu"},
        {5, "lut16int"}, {100, "custom"}, {6, "unknown"}, {99, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(messageTypeName(c.code), c.name) << c.code;
    }
}

TEST(NodeMessageTest, GettersConvertTheDeclaredText) {
    const struct {
        const char* text;
        int integer;
    } ints[] = {{"42", 42}, {"  -7x", -7}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647}};
    // Parsing stops at the first character that cannot belong to the number, so "  -7x" gives -7.
    // Text that does not start with a number gives 0, and a number beyond the int range gives the
    // int maximum 2147483647.
    for (const auto& c : ints) {
        // The result starts as an error, so a clean result afterwards shows that a successful
        // getter clears it.
        ErrorValue result("stale");
        int out = 1;
        NodeMessage("n", MessageTypeInt, c.text).getInt(result, &out);
        EXPECT_FALSE(result.isError()) << c.text;
        EXPECT_EQ(out, c.integer) << c.text;
    }

    const struct {
        const char* text;
        double value;
    } doubles[] = {{"0.5", 0.5}, {"2.5abc", 2.5}, {" 1e3", 1000.0}, {"x", 0.0}};
    for (const auto& c : doubles) {
        ErrorValue result;
        double out = -1.0;
        NodeMessage("n", MessageTypeDouble, c.text).getDouble(result, &out);
        EXPECT_FALSE(result.isError()) << c.text;
        EXPECT_DOUBLE_EQ(out, c.value) << c.text;
    }

    const struct {
        const char* text;
        bool value;
    } bools[] = {{"true", true}, {"false", false}, {"1", false}, {"", false}, {"TRUE", false}};
    // Only the exact text true reads as true; 1, an empty string and TRUE all read as false. The
    // output starts as the opposite, so each case shows it was written.
    for (const auto& c : bools) {
        ErrorValue result;
        bool out = !c.value;
        NodeMessage("n", MessageTypeBool, c.text).getBool(result, &out);
        EXPECT_FALSE(result.isError()) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }

    ErrorValue result;
    std::string text;
    NodeMessage("n", MessageTypeString, " as is ").getString(result, &text);
    EXPECT_FALSE(result.isError());
    EXPECT_EQ(text, " as is ");
}

TEST(NodeMessageTest, MismatchNamesTheDeclaredTypeAndLeavesTheOutputAlone) {
    const NodeMessage asDouble("setPrinterPointsRed", MessageTypeDouble, "0.0");
    ErrorValue result;
    int integer = 17;
    // The capitalised name is that of the getter called, and the quoted one is the name of the
    // message's type code; integer keeps 17.
    asDouble.getInt(result, &integer);
    EXPECT_TRUE(result.isError());
    EXPECT_EQ(result.getMsg(), "Message type declared as INT, but used as 'double'");
    EXPECT_EQ(integer, 17);

    const NodeMessage asInt("n", MessageTypeInt, "3");
    double number = 2.0;
    asInt.getDouble(result, &number);
    EXPECT_EQ(result.getMsg(), "Message type declared as DOUBLE, but used as 'int'");
    EXPECT_EQ(number, 2.0);

    const NodeMessage asCustom("n", MessageTypeCustom, "");
    bool flag = true;
    asCustom.getBool(result, &flag);
    EXPECT_EQ(result.getMsg(), "Message type declared as BOOL, but used as 'custom'");
    EXPECT_TRUE(flag);

    std::string text = "kept";
    // Code 7 has no name, so the message quotes unknown.
    NodeMessage("n", 7, "x").getString(result, &text);
    EXPECT_EQ(result.getMsg(), "Message type declared as STRING, but used as 'unknown'");
    EXPECT_EQ(text, "kept");
}

TEST(NodeMessageTest, NullOutputOnlyChecks) {
    ErrorValue result;
    // With a null output the getter only checks the type: a match gives no error and a mismatch
    // still does.
    NodeMessage("n", MessageTypeInt, "5").getInt(result, nullptr);
    EXPECT_FALSE(result.isError());
    NodeMessage("n", MessageTypeInt, "5").getDouble(result, nullptr);
    EXPECT_TRUE(result.isError());
}

}  // namespace
