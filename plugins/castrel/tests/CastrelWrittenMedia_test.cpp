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

}  // namespace
