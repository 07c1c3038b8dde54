#include <gtest/gtest.h>

#include <string>

#include "castrel/CastrelWrittenMedia.h"

namespace {

// A name in a warning is one quoted token: nothing in it ends the line, reaches the terminal or
// reads as the end of the name or of a list, and every other name comes out as it is.
TEST(CastrelWrittenMedia, QuotedNamesCannotBreakOrBlurALine) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"", R"("")"},
        {"CA01.mxf", R"("CA01.mxf")"},
        {"a, b and c.mxf", R"("a, b and c.mxf")"},
        {"say \"hi\".txt", R"("say \"hi\".txt")"},
        {"back\\slash\\x41", R"("back\\slash\\x41")"},
        {"line\nbreak\ttab", R"("line\nbreak\ttab")"},
        {"\r\x01\x7f", R"("\x0D\x01\x7F")"},
        {std::string("nul\0byte", 8), R"("nul\x00byte")"},
        {"\x1b[31mred\x1b[0m", R"("\x1B[31mred\x1B[0m")"},
        // UTF-8 passes whole: two, three and four bytes, the no-break space, U+10FFFF.
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xac \xc2\xa0 \xf4\x8f\xbf\xbf",
         "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xac \xc2\xa0 \xf4\x8f\xbf\xbf\""},
        // C1 controls (CSI here) are controls too.
        {"\xc2\x9bm", R"("\xC2\x9Bm")"},
        // What reorders or hides the text around it, each byte: U+202E shows the rest reversed.
        {"doc\xe2\x80\xaetxt.exe", R"("doc\xE2\x80\xAEtxt.exe")"},
        // The other bidirectional controls: U+200E, U+200F, U+202A to U+202D, U+2066 to U+2069.
        {"a\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad"
         "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9z",
         R"("a\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD)"
         R"(\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9z")"},
        // U+061C, the Arabic letter mark, is one of them too; U+061B and U+061D pass.
        {"x\xd8\x9cYXZ.mxf", R"("x\xD8\x9CYXZ.mxf")"},
        {"\xd8\x9b\xd8\x9d", "\"\xd8\x9b\xd8\x9d\""},
        // The line and paragraph separators U+2028, U+2029; U+200B and U+FEFF.
        {"line\xe2\x80\xa8para\xe2\x80\xa9", R"("line\xE2\x80\xA8para\xE2\x80\xA9")"},
        {"\xef\xbb\xbfzero\xe2\x80\x8bwidth", R"("\xEF\xBB\xBFzero\xE2\x80\x8Bwidth")"},
        // Their neighbours pass: U+200A, the joiners U+200C and U+200D, U+2027, U+202F, U+2070.
        {"\xe2\x80\x8a\xe2\x80\x8c\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xb0",
         "\"\xe2\x80\x8a\xe2\x80\x8c\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xb0\""},
        // Bytes that are not UTF-8: stray, cut short, overlong, a surrogate, past U+10FFFF.
        {"\xff\xfe.txt", R"("\xFF\xFE.txt")"},
        {"\x80z\xbf", R"("\x80z\xBF")"},
        {"cut\xc3", R"("cut\xC3")"},
        {"\xe6\x97(", R"("\xE6\x97(")"},
        {"\xc0\xaf\xe0\x80\xaf", R"("\xC0\xAF\xE0\x80\xAF")"},
        {"\xed\xa0\x80", R"("\xED\xA0\x80")"},
        {"\xf4\x90\x80\x80\xf8\x88", R"("\xF4\x90\x80\x80\xF8\x88")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoted_name(c.name), c.shown) << c.shown;
    }
}

// Mordane's reasons name the clip's files somewhere in their text: what could break the line or
// turn it round is escaped as in a quoted name, and the text's own double quotes stay.
TEST(CastrelWrittenMedia, EscapedTextsCannotBreakOrTurnALine) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"the clip is open already", "the clip is open already"},
        {"cannot create \"a.mxf\": Permission denied",
         "cannot create \"a.mxf\": Permission denied"},
        {"x\xe2\x80\xaeYXZ\nfake lineV01.mxf exists already",
         R"(x\xE2\x80\xAEYXZ\nfake lineV01.mxf exists already)"},
        {"a\\b\t\x1b\xd8\x9c\xff", R"(a\\b\t\x1B\xD8\x9C\xFF)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escaped_text(c.text), c.shown) << c.shown;
    }
}

// A system's text that puts a name between quotes of its own ('%s') gets the name escaped for
// those quotes: its own quote character escaped, the double quote as it is.
TEST(CastrelWrittenMedia, NamesBetweenTheTextsOwnQuotesEscapeThatQuote) {
    const struct {
        std::string name;
        char quote;
        std::string shown;
    } cases[] = {
        {"/home/u/qt/mordane", '\'', "/home/u/qt/mordane"},
        {"/it's/\"qt\"/mordane", '\'', R"(/it\'s/"qt"/mordane)"},
        {"/a\\b\nc\xe2\x80\xae", '\'', R"(/a\\b\nc\xE2\x80\xAE)"},
        {"/it's/\"qt\"", '"', R"(/it's/\"qt\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escaped_name(c.name, c.quote), c.shown) << c.shown;
    }
}

}  // namespace
