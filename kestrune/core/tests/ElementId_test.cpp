/*
 * Checks the element id hash. It starts at 5381 and then, for each character of the type name
 * followed by the instance name, becomes 33 times itself plus the character. It wraps at 32 bits
 * and alone decides equality and order.
 */
#include "core/ElementId.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(ElementIdTest, HashValues) {
    EXPECT_EQ(ElementIdHashedString().getHash(), 0u);
    // An empty pair still starts the hash at 5381, so it differs from the default id, whose hash
    // is 0.
    EXPECT_EQ(ElementIdHashedString("", "").getHash(), 5381u);
    // a is 97: 5381 times 33 is 177573, plus 97 gives 177670.
    EXPECT_EQ(ElementIdHashedString("a", "").getHash(), 177670u);
    EXPECT_EQ(ElementIdHashedString("", "a").getHash(), 177670u);
    // 0xE9 counts as -23.
    EXPECT_EQ(ElementIdHashedString("\xE9", "").getHash(), 5381u * 33u - 23u);
}

TEST(ElementIdTest, LongNamesWrapAt32Bits) {
    const std::string name(1000, '\x7f');
    uint64_t expected = 5381;
    for (int i = 0; i < 1000; ++i) {
        // Masking each step to 32 bits gives the same result as a 32-bit hash that overflows.
        expected = (expected * 33 + 127) & 0xffffffffu;
    }
    EXPECT_EQ(ElementIdHashedString(name, "").getHash(), expected);
}

TEST(ElementIdTest, TextAndNames) {
    const ElementIdHashedString id("Gain", "second");
    EXPECT_EQ(id.toString(), "ElementID(Gain:second)");
    EXPECT_EQ(id.getTypeName(), "Gain");
    EXPECT_EQ(id.getInstanceName(), "second");
    const ElementIdHashedString copy = id;
    EXPECT_EQ(copy.getHash(), id.getHash());
    EXPECT_EQ(copy.toString(), id.toString());
}

TEST(ElementIdTest, ComparesByHashOnly) {
    // Joined without a separator, these two name the same element.
    EXPECT_EQ(ElementIdHashedString("ab", "c"), ElementIdHashedString("a", "bc"));
    EXPECT_NE(ElementIdHashedString("Gain", "a"), ElementIdHashedString("Gain", "b"));

    std::map<ElementIdHashedString, int> byId;
    byId[ElementIdHashedString("ab", "c")] = 1;
    byId[ElementIdHashedString("a", "bc")] = 2;
    byId[ElementIdHashedString("x", "y")] = 3;
    // The two equal ids share one map slot, so the second write replaced the first value.
    EXPECT_EQ(byId.size(), 2u);
    const ElementIdHashedString low("", ""), high("zzzz", "zzzz");
    EXPECT_EQ(low < high, low.getHash() < high.getHash());
}

}  // namespace
