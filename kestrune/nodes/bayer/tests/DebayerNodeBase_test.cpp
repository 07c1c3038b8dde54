/*
 * Tests how a DebayerNodeBase picks its debayer method and how a LUTMatrix reads its definition.
 * The method tests build a node under one element id and send it "DebayerMethod" messages. They
 * then check whether the message was handled or refused, whether outputs were marked dirty, and
 * the number left in debayerMethod. The matrix tests parse definition strings and check the double
 * coefficients, their Q12 integer copies, the identity flag, the kept definition text and the
 * printed form.
 */
#include "nodes/bayer/DebayerNodeBase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The id text appears in refusal messages as "ElementID(debayering:d)".
const ElementIdHashedString kId("debayering", "d");

// The value is wrapped as a std::string on purpose, because an integer value for the same message
// is refused as an invalid data type.
Node::MsgResult sendMethod(DebayerNodeBase& base, const std::string& name) {
    return base.receiveMsg(NamedValue("DebayerMethod", std::string(name)));
}

// Each name maps to its number, and debayerMethodName maps the number back to the same name.
// Number 15 has no name, so the table skips it and the reverse lookup gives null.
TEST(DebayerNodeBase, MethodNamesGiveTheirNumbers) {
    const struct {
        const char* name;
        int32_t number;
    } cases[] = {{"Q50", 0},
                 {"NearestRel", 1},
                 {"NearestRelFast", 2},
                 {"NearestRel-12bit-orig", 3},
                 {"Bilinear", 4},
                 {"Separate", 5},
                 {"ZOK-OXEL-1A", 6},
                 {"ZOK-OXEL-1B", 7},
                 {"ZOK-OXEL-mix-1A", 8},
                 {"ZOK-OXEL-mix-1B", 9},
                 {"ZOK-OXEL-mix-1C", 10},
                 {"ZOK-OXEL-sharp", 11},
                 {"ZOK-OXEL-hw", 12},
                 {"HighSpeedA", 13},
                 {"HighSpeedACam", 14},
                 {"VerySimple", 16}};
    for (const auto& c : cases) {
        // Each case gets a new node, which starts at method 0. So only "Q50" leaves outputs clean,
        // and every other name marks them dirty.
        DebayerNodeBase base(kId);
        const Node::MsgResult result = sendMethod(base, c.name);
        EXPECT_EQ(result.returnType, Node::Handled) << c.name;
        EXPECT_EQ(base.debayerMethod, c.number) << c.name;
        EXPECT_EQ(result.outputsDirty, c.number != 0) << c.name;
        EXPECT_STREQ(debayerMethodName(c.number), c.name);
    }
    EXPECT_EQ(debayerMethodName(15), nullptr);
}

// HighSpeedA (13) is set first, and sending it again changes nothing, so outputs stay clean. Names
// are matched exactly: a different case, a leading space, an unknown name or an empty string are
// all refused. The refusal message quotes the name, and the stored method stays 13.
TEST(DebayerNodeBase, RefusalsKeepTheMethod) {
    DebayerNodeBase base(kId);
    ASSERT_EQ(sendMethod(base, "HighSpeedA").returnType, Node::Handled);
    EXPECT_FALSE(sendMethod(base, "HighSpeedA").outputsDirty);

    for (const char* refused : {"Zizov", "bilinear", " Q50", ""}) {
        const Node::MsgResult result = sendMethod(base, refused);
        EXPECT_EQ(result.returnType, Node::Failed) << refused;
        EXPECT_EQ(base.debayerMethod, 13) << refused;
        EXPECT_EQ(result.getMsg(),
                  "ElementID(debayering:d): cannot process message: XX (11) "
                  "invalid debayer method '" +
                      std::string(refused) + "'");
    }
    // An int for DebayerMethod fails on its type, while a message name the base does not handle
    // gets UnknownMessage rather than Failed.
    const Node::MsgResult wrongType = base.receiveMsg(NamedValue("DebayerMethod", 4));
    EXPECT_EQ(wrongType.returnType, Node::Failed);
    EXPECT_NE(wrongType.getMsg().find("invalid data type"), std::string::npos);
    EXPECT_EQ(base.receiveMsg(NamedValue("pattern", std::string("grbg"))).returnType,
              Node::UnknownMessage);
}

// A default matrix is the 3x3 identity with a fourth row of zeros. In Q12, 1.0 is 4096. toString
// prints a leading newline and then four tab-separated rows of six decimals.
TEST(LUTMatrix, StartsAsTheIdentity) {
    const LUTMatrix matrix;
    EXPECT_TRUE(matrix.isIdentity());
    EXPECT_EQ(matrix.getDefinition(), "");
    EXPECT_EQ(matrix.coefficientsQ12[0], 4096);
    EXPECT_EQ(matrix.coefficientsQ12[1], 0);
    EXPECT_EQ(matrix.toString(),
              "\n1.000000\t0.000000\t0.000000\n0.000000\t1.000000\t0.000000\n0.000000\t0.000000\t"
              "1.000000\n0.000000\t0.000000\t0.000000\n");
}

// Nine or twelve numbers are accepted; three, eleven or none are refused. Numbers may be separated
// by spaces, commas, bars or brackets, but a ';' is not skipped. The definition text is kept even
// when it is refused. Numbers read before a refusal stay in place, so "1 2 3" leaves 1, 2, 3
// followed by the identity's remaining values. isIdentity allows small deviations: 1.0002 and
// -0.0002 still count as identity, while 1e-3 in place of 1 does not.
TEST(LUTMatrix, Definitions) {
    struct Case {
        const char* text;
        bool accepted;
        bool identity;
        double coefficients[12];
    };
    const Case cases[] = {
        {"1 0 0 0 1 0 0 0 1", true, true, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {"1,0,0,0,1,0,0,0,1,0.5,0,0", true, false, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0, 0}},
        {"1 2 3", false, false, {1, 2, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {"", false, true, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        // Trailing separators count no further number.
        {"1 0 0 0 1 0 0 0 1 ", true, true, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {"1 0 0 0 1 0 0 0 1 0 0 ;", false, true, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        // An exponent belongs to its number.
        {"1e-3 0 0 0 1 0 0 0 1", true, false, {1e-3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {"2E2 0 0 0 1 0 0 0 1", true, false, {200, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {"[1.0002 -0.0002 0 | 0 1 0 | 0 0 1]",
         true,
         true,
         {1.0002, -0.0002, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        // More than twelve: the rest is ignored.
        {"1 0 0 0 1 0 0 0 1 0 0 0 7 7", true, true, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        LUTMatrix matrix;
        const ErrorValue result = matrix.SetMatrix(c.text);
        EXPECT_EQ(result.isError(), !c.accepted) << c.text;
        EXPECT_EQ(matrix.isIdentity(), c.identity) << c.text;
        EXPECT_EQ(matrix.getDefinition(), c.text);
        for (int i = 0; i < 12; ++i) {
            EXPECT_DOUBLE_EQ(matrix.coefficients[i], c.coefficients[i]) << c.text << " #" << i;
        }
        if (!c.accepted) {
            EXPECT_EQ(result.getMsg(), "SetMatrix failed.\n  - Invalid Matrix definition '" +
                                           std::string(c.text) + "'.");
        }
    }
}

// Each Q12 value is the coefficient times 4096, truncated toward zero and clamped to int32. So
// 0.99999 gives 4095.96, which becomes 4095; -0.5 gives -2048; 0.5 gives 2048. The values 1e300
// and -1e300 clamp to INT32_MAX and INT32_MIN.
TEST(LUTMatrix, Q12TruncatesTowardZero) {
    LUTMatrix matrix;
    ASSERT_FALSE(matrix.SetMatrix("0.99999 -0.5 0 0 1 0 0 0 1 0.5 1e300 -1e300").isError());
    EXPECT_EQ(matrix.coefficientsQ12[0], 4095);
    EXPECT_EQ(matrix.coefficientsQ12[1], -2048);
    EXPECT_EQ(matrix.coefficientsQ12[9], 2048);
    EXPECT_EQ(matrix.coefficientsQ12[10], 2147483647);
    EXPECT_EQ(matrix.coefficientsQ12[11], -2147483647 - 1);
    EXPECT_FALSE(matrix.isIdentity());
    // The two huge coefficients print with hundreds of digits, which pushes the text past 600
    // characters.
    EXPECT_GT(matrix.toString().size(), 600u);
    // reset brings back the identity and also clears the kept definition.
    matrix.reset();
    EXPECT_TRUE(matrix.isIdentity());
    EXPECT_EQ(matrix.getDefinition(), "");
}

}  // namespace
