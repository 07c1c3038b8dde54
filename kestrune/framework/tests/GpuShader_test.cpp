/*
 * Checks the text helpers that put numbers and colour matrices into GLSL, without a GPU.
 * glslNumber must write doubles so that floats read back exactly and never depend on the process
 * locale. vandorMatrix accepts only nine finite float values, in rows split by a line feed or a
 * bar, and otherwise keeps its previous content.
 */
#include "framework/GpuShader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

TEST(GlslNumberTest, LiteralsKeepFloatPrecision) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},
        {-3.0, "-3.0"},
        {0.0, "0.0"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        // Beyond 32 bits and below a millionth, nothing is cut away.
        {1e10, "1e+10"},
        {4294967296.0, "4.2949673e+09"},
        {1e-7, "1e-07"},
        {0.0000012345, "1.2345e-06"},
        {1.0 / 3.0, "0.333333333"},
    };
    for (const auto& c : cases) {
        // Each case fixes the exact text, including the trailing ".0" on whole numbers and the
        // exponent form for very large or very small values.
        EXPECT_EQ(vandor::glslNumber(c.value), c.text) << c.value;
    }
    EXPECT_EQ(vandor::glslInt(-42), "-42");
    // Every float survives the trip through the text.
    for (float value : {0.299f, 1.0e-6f, 65535.5f, -0.001234f}) {
        // strtof of the text must give back the same float bit for bit.
        EXPECT_EQ(std::strtof(vandor::glslNumber(value).c_str(), nullptr), value);
    }
}

TEST(GlslNumberTest, TheProcessLocaleIsLeftAlone) {
    // Copied into a string, because a later setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The test cannot run without this locale, so it stops there.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    (void)vandor::glslNumber(0.5);
    vandorMatrix matrix;
    (void)matrix.toGlsl("v");
    // Neither helper may change the process locale.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8");
    // Restores the locale so that later tests are unaffected.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(VandorMatrixTest, ContentInRowsByLineFeedOrBar) {
    const char* identities[] = {"1 0 0|0 1 0|0 0 1", "1 0 0\n0 1 0\n0 0 1",
                                "  1 0 0\n 0 1 0\n0 0 1\n"};
    for (const char* text : identities) {
        vandorMatrix matrix;
        // A stale cell shows that setContent rewrites all nine values.
        matrix.values[0] = 7;
        ASSERT_FALSE(matrix.setContent(text).isError()) << text;
        EXPECT_EQ(matrix.toGlsl("vColor"), "vColor *= mat3(1.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0);");
    }
    vandorMatrix matrix;
    ASSERT_FALSE(matrix.setContent("0.25 -1.5 2\n3 4 5\n6 7 8.125").isError());
    // Values appear in text order, with whole numbers given a ".0".
    EXPECT_EQ(matrix.toGlsl("c"), "c *= mat3(0.25,-1.5,2.0,3.0,4.0,5.0,6.0,7.0,8.125);");
}

TEST(VandorMatrixTest, AnythingButNineFiniteNumbersIsRefusedAndKeepsTheMatrix) {
    const char* refused[] = {
        "1 0 0\n0 1 0\n0 0 1\n5 5 5",  // a fourth row would write past the nine cells
        "1 0 0\n0 1 0",                // too few
        "1 0 0 4\n0 1 0\n0 0 1",       // a fourth number in a row
        "1 0\n0 1 0\n0 0 1",
        "1  0 0\n0 1 0\n0 0 1",  // numbers are separated by single blanks
        "1 x 0\n0 1 0\n0 0 1",
        "",
        // Not finite, or not a float: "inf" would not compile.
        "inf 0 0\n0 1 0\n0 0 1",
        "1 0 0\n0 -inf 0\n0 0 1",
        "1 0 0\n0 1 0\n0 0 nan",
        "1e39 0 0\n0 1 0\n0 0 1",
    };
    for (const char* text : refused) {
        vandorMatrix matrix;
        const ErrorValue result = matrix.setContent(text);
        EXPECT_TRUE(result.isError()) << text;
        // rfind from position 0 returning 0 means the message starts with this text.
        EXPECT_EQ(
            result.getMsg().rfind("Failed to set matrix content " + std::string(text) + ".", 0), 0u)
            << result.getMsg();
        // A fresh matrix is the identity, and each refused text leaves it so, even when the bad
        // part comes after valid rows.
        EXPECT_EQ(matrix.toGlsl("v"), "v *= mat3(1.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0);");
    }
}

}  // namespace
