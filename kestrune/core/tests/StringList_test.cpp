/*
 * Checks how StringList splits a string at one separator character, and how convertCygwinPath
 * turns a /cygdrive path into a drive path.
 */
#include "core/StringList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies every entry in order, so a whole split can be compared at once.
std::vector<std::string> entries(const StringList& list) {
    std::vector<std::string> result;
    for (size_t i = 0; i < list.size(); ++i) {
        result.push_back(list.at(i));
    }
    return result;
}

TEST(StringListTest, Splitting) {
    using Entries = std::vector<std::string>;
    EXPECT_EQ(entries(StringList("a;b;c", ';')), (Entries{"a", "b", "c"}));
    EXPECT_EQ(entries(StringList("a;;b", ';')), (Entries{"a", "", "b"}));
    // A trailing separator adds no empty last entry. A lone separator gives one empty entry, and
    // an empty string gives none.
    EXPECT_EQ(entries(StringList("a;", ';')), (Entries{"a"}));
    EXPECT_EQ(entries(StringList(";", ';')), (Entries{""}));
    EXPECT_EQ(StringList("", ';').size(), 0u);
    const StringList list("x,y", ',');
    // An index at or past size answers an empty string.
    EXPECT_EQ(list.at(list.size()), "");
    EXPECT_EQ(list.at(1000), "");
}

TEST(StringListTest, CygdrivePaths) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/cygdrive/d/clips/a.raw", "d:/clips/a.raw"},
        {"/cygdrive/C/", "C:/"},
        {"/cygdrive/1/clips", "/cygdrive/1/clips"},
        {"/cygdrive/d", "/cygdrive/d"},
        {"/cygdrive/dd/x", "/cygdrive/dd/x"},
        {"/home/cygdrive/d/x", "/home/cygdrive/d/x"},
        {"", ""},
    };
    // Only a single drive letter followed by a slash converts, and it keeps its case. Digits, two
    // letters, a bare drive, or /cygdrive anywhere but the start leave the path unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(convertCygwinPath(c.path), c.expected) << c.path;
    }
}

}  // namespace
