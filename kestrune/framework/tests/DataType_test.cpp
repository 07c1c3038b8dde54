/*
 * Checks the display names that DataType gives each pair of category and value kind, and that two
 * DataTypes are equal only when both numbers match.
 */
#include "framework/DataType.h"

#include <gtest/gtest.h>

namespace {

TEST(DataTypeTest, NamesUsedInMessages) {
    const struct {
        uint32_t category;
        uint32_t valueKind;
        const char* name;
    } cases[] = {
        {0, 0, "Image"},
        {0, 7, "Image"},
        {1, 0, "Texture"},
        {2, 0, "Invald type"},
        {2, 1, "boolean"},
        {2, 2, "double"},
        {2, 3, "vector of doubles"},
        {2, 4, "vector of pair of doubles"},
        {2, 5, "data table"},
        {2, 6, "large vector of U8"},
        {2, 7, "large vector of U16"},
        {2, 8, "histogram"},
        {2, 9, "unknown type"},
        {3, 0, "unknown type"},
    };
    // The streamed pair labels a failing case. The table shows that category 0 ignores the value
    // kind (0/7 is still Image), and that values past the known ones give the unknown name.
    for (const auto& c : cases) {
        EXPECT_EQ(DataType(c.category, c.valueKind).name(), c.name)
            << c.category << "/" << c.valueKind;
    }
}

TEST(DataTypeTest, EqualOnlyWhenBothFieldsAre) {
    EXPECT_EQ(DataType(2, 4), DataType(2, 4));
    EXPECT_NE(DataType(2, 4), DataType(2, 5));
    EXPECT_NE(DataType(0, 0), DataType(1, 0));
}

}  // namespace
