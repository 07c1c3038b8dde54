/*
 * Checks the Bayer pattern helpers. checkBayerPattern validates a four-letter text,
 * setBayerPattern stores its trimmed, upper-cased form, and bayerColorIndex maps a position to 0
 * for red, 1 for green and 2 for blue. Every refusal quotes the upper-cased text, names one reason
 * and has error code 0.
 */
#include "nodes/bayer/BayerPattern.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tests/ThrownMessage.h"

namespace {

// Whitespace is trimmed at both ends, including tab, newline, vertical tab, form feed and carriage
// return, and the letters are upper-cased. Each accepted text both checks and stores.
TEST(BayerPattern, AcceptedTextsAreNormalised) {
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {{"grbg", "GRBG"},
                 {"RGGB", "RGGB"},
                 {" rggb\t", "RGGB"},
                 {"\n\vbGgR\f\r", "BGGR"},
                 {"gbrg", "GBRG"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(checkBayerPattern(c.text).isError()) << c.text;
        std::string stored;
        EXPECT_FALSE(setBayerPattern(stored, c.text).isError()) << c.text;
        EXPECT_EQ(stored, c.stored);
    }
}

// Only the ends are trimmed, so in "r gb" the inner space counts as a colour and is reported as
// invalid. "rrgg" has non-diagonal greens but is reported for its counts, so the count rule wins.
TEST(BayerPattern, RefusalsNameTheReason) {
    const struct {
        const char* text;
        const char* normalised;
        const char* reason;
    } cases[] = {
        {"rggbx", "RGGBX", "has 5 components"},
        {"", "", "has 0 components"},
        {"rgb", "RGB", "has 3 components"},
        {"rgxb", "RGXB", "has invalid color X"},
        {"r gb", "R GB", "has invalid color  "},
        {"rgbg", "RGBG", "green pixels are not diagonal"},
        {"ggrb", "GGRB", "green pixels are not diagonal"},
        {"rbgg", "RBGG", "green pixels are not diagonal"},
        {"rrgg", "RRGG", "has incorrect color counts"},
        {"gggg", "GGGG", "has incorrect color counts"},
    };
    for (const auto& c : cases) {
        const ErrorValue result = checkBayerPattern(c.text);
        ASSERT_TRUE(result.isError()) << c.text;
        EXPECT_EQ(result.getMsg(), std::string("Invalid pattern '") + c.normalised +
                                       "'. Pattern must have four components of type R, G and B "
                                       "(but " +
                                       c.reason + ")");
        EXPECT_EQ(result.getErrorCode(), 0);
    }
}

// The column comes first and the row second, both taken modulo 2. For example, ("GRBG", 1, 0)
// picks letter 1, R, and (3, 3) picks letter 3, G.
TEST(BayerPattern, ColorIndexByPosition) {
    EXPECT_EQ(bayerColorIndex("GRBG", 0, 0), 1);
    EXPECT_EQ(bayerColorIndex("GRBG", 1, 0), 0);
    EXPECT_EQ(bayerColorIndex("GRBG", 0, 1), 2);
    EXPECT_EQ(bayerColorIndex("GRBG", 3, 3), 1);
    EXPECT_EQ(bayerColorIndex("RGGB", 2, 2), 0);
    EXPECT_EQ(kestrune_test::thrownMessage([] { bayerColorIndex("GXBG", 1, 0); }),
              "internal error: invalid Bayer color X");
    EXPECT_NE(kestrune_test::thrownMessage([] { bayerColorIndex("", 1, 1); }), "no exception");
}

}  // namespace
