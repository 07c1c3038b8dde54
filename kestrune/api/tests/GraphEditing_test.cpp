/*
 * Tests four helpers of the graph editing code one at a time, each with a table of inputs and
 * exact expected outputs. checkDownsamplingFactor turns a downscale factor into an
 * output-over-input fraction. downscaleSharpness maps a crispness through a curve parameter.
 * prepareXmlRoot parses a description with TinyXML and finds its ipgraph root. environmentInteger
 * reads a whole number from a variable, with ScopedVariable setting or clearing that variable for
 * each row.
 */
#include "api/GraphEditing.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "api/tests/support/EditedGraph.h"

namespace {

using kestrune_test::ScopedVariable;
using ZariRarPrivate::checkDownsamplingFactor;
using ZariRarPrivate::downscaleSharpness;
using ZariRarPrivate::environmentInteger;
using ZariRarPrivate::prepareXmlRoot;

TEST(CheckDownsamplingFactor, GivesOutputOverInputForEveryListedFactor) {
    const struct {
        double factor;
        int numerator;
        int denominator;
    } cases[] = {{1.0, 1, 1}, {0.0, 1, 1}, {1.25, 4, 5}, {1.4, 32, 45},
                 {1.5, 2, 3}, {2.0, 1, 2}, {3.0, 1, 3},  {3.75, 4, 15}};
    // Each listed factor maps to a fraction: 1.4 to 32/45, 1.25 to 4/5 and 3.75 to 4/15, while 0.0
    // gives 1/1 like 1.0. The outputs start at -7, so a row that writes nothing fails.
    for (const auto& c : cases) {
        int numerator = -7;
        int denominator = -7;
        EXPECT_FALSE(checkDownsamplingFactor(c.factor, numerator, denominator).isError());
        EXPECT_EQ(numerator, c.numerator) << c.factor;
        EXPECT_EQ(denominator, c.denominator) << c.factor;
    }
}

TEST(CheckDownsamplingFactor, LeavesTheFractionForAnyOtherFactor) {
    // Factors 0.01 away from 1.4 are refused, so the match is exact, and on refusal both outputs
    // keep their 5 and 7.
    for (const double factor : {1.39, 1.41, -1.0, 1e300}) {
        int numerator = 5;
        int denominator = 7;
        const ZariRar::ErrorValue result = checkDownsamplingFactor(factor, numerator, denominator);
        EXPECT_TRUE(result.isError());
        EXPECT_EQ(numerator, 5);
        EXPECT_EQ(denominator, 7);
    }
    int numerator = 0;
    int denominator = 0;
    // The message prints the factor with six decimals.
    EXPECT_STREQ(checkDownsamplingFactor(1.39, numerator, denominator).getMsg(),
                 "invalid downsampling factor 1.390000");
}

TEST(DownscaleSharpness, FollowsTheCurveOfItsParameter) {
    const struct {
        int s;
        int expected[7];
    } cases[] = {
        {130, {0, 69, 130, 184, 230, 269, 300}},
        {90, {0, 44, 90, 139, 190, 244, 300}},
        {100, {0, 50, 100, 150, 200, 250, 300}},
    };
    // With s = 100 the crispness comes back unchanged; s = 130 lifts the middle values (100
    // becomes 130) and s = 90 lowers them (100 becomes 90), while 0 and 300 stay fixed for every
    // s.
    const int crispness[7] = {0, 50, 100, 150, 200, 250, 300};
    for (const auto& c : cases) {
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(downscaleSharpness(crispness[i], c.s), c.expected[i])
                << "s " << c.s << " crispness " << crispness[i];
        }
    }
}

TEST(PrepareXmlRoot, FindsTheRootOrReportsWhereTheTextFails) {
    const struct {
        const char* text;
        const char* message;
        const char* rootName;
    } cases[] = {
        {"<ipgraph><node/></ipgraph>", "", "ipgraph"},
        {"<?xml version=\"1.0\"?><!-- c --><ipgraph/>", "", "ipgraph"},
        {"<graphs><other/><ipgraph/></graphs>", "", "ipgraph"},
        {"<graphs><other/></graphs>", "Malformed XML: No <ipgraph> element found", nullptr},
        {"<!-- nothing but a comment -->", "Malformed XML: No root element found", nullptr},
        {"<ipgraph>\n  <node id=\"a\">\n</ipgraph>",
         "Malformed XML in prepareXmlRoot: Error reading end tag. At line 3, col 1", nullptr},
        {"<ipgraph>\n <node id=\"a></ipgraph>",
         "Malformed XML in prepareXmlRoot: Error parsing Element. At line 2, col 8", nullptr},
    };
    // The root may itself be ipgraph or may hold an ipgraph child; parse errors carry TinyXML's
    // description with line and column.
    for (const auto& c : cases) {
        TiXmlDocument document;
        TiXmlElement* root = nullptr;
        const ZariRar::ErrorValue result = prepareXmlRoot(c.text, document, root, "ipgraph");
        EXPECT_STREQ(result.getMsg(), c.message) << c.text;
        EXPECT_EQ(result.isError(), c.rootName == nullptr) << c.text;
        if (c.rootName != nullptr) {
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->ValueStr(), c.rootName);
        }
    }
}

TEST(EnvironmentInteger, ReadsTheLeadingNumberAndTakesOverflowAsAbsent) {
    const char* const name = "ZARIRAR_DOWNSCALE_FILTERSIZE";
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {nullptr, -1},
        {"9", 9},
        {" 7x", 7},
        {"-3", -3},
        {"abc", 0},
        {"", 0},
        {"2147483647", 2147483647},
        {"2147483648", -1},
        {"-2147483649", -1},
        {"99999999999999999999", -1},
    };
    // An absent variable gives -1 and text without a leading number gives 0. Leading blanks and
    // trailing characters around the number are skipped. A value outside int, such as 2147483648,
    // is taken as absent and gives -1.
    for (const auto& c : cases) {
        const ScopedVariable variable(name, c.value);
        EXPECT_EQ(environmentInteger(name), c.expected) << (c.value ? c.value : "(absent)");
    }
}

}  // namespace
