#include "framework/GpuShaderText.h"

#include <gtest/gtest.h>

namespace {

TEST(FillShaderTextTest, MarksTakeTheirValues) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        // Within a line, every occurrence; marks of no part stay.
        {"const int a = @A@;\nfloat b = @B@ * @B@; @C@\n",
         "const int a = 1;\nfloat b = x.y * x.y; @C@\n"},
        // Alone on a line: each line of the value, indented like the mark.
        {"{\n    @LINES@\n}\n", "{\n    p = 1;\n    q = 2;\n}\n"},
        // An empty value takes its line away.
        {"a;\n  @EMPTY@\nb;\n", "a;\nb;\n"},
        // The last line keeps having no line end.
        {"x = @A@;", "x = 1;"},
        {"@LINES@", "p = 1;\nq = 2;\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            vandor::fillShaderText(
                c.text, {{"A", "1"}, {"B", "x.y"}, {"LINES", "p = 1;\nq = 2;"}, {"EMPTY", ""}}),
            c.expected)
            << c.text;
    }
}

}  // namespace
