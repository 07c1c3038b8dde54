/*
 * Checks the built-in font's table: 48 by 48 cells for codes 32 to 90, one byte per pixel, each
 * glyph at its own offset. Letters fold to upper case, every other code falls back to the space,
 * and the space is the only blank glyph.
 */
#include "core/BuiltinGlyphFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

TEST(BuiltinGlyphFontTest, TableLayout) {
    const BuiltinGlyphFont& font = BuiltinGlyphFont::instance();
    EXPECT_EQ(font.cellWidth(), 48u);
    EXPECT_EQ(font.cellHeight(), 48u);
    EXPECT_EQ(font.firstCode(), 32u);
    EXPECT_EQ(font.lastCode(), 90u);
    for (unsigned code = 32; code <= 90; ++code) {
        // Each cell is 48 times 48, or 2304 bytes; A, code 65, starts 33 cells in, at byte 76032.
        EXPECT_EQ(font.glyph(static_cast<unsigned char>(code)), font.bitmaps() + (code - 32) * 2304)
            << code;
    }
    EXPECT_EQ(font.glyph('a'), font.glyph('A'));
    EXPECT_EQ(font.glyph('z'), font.glyph('Z'));
    // 96 lies between Z and a, so like codes outside the table it gets the space.
    for (const unsigned char code : {0, 10, 31, 91, 96, 123, 200, 255}) {
        EXPECT_EQ(font.glyph(code), font.glyph(' ')) << static_cast<int>(code);
    }
}

TEST(BuiltinGlyphFontTest, GlyphsAreBlankOnlyForTheSpace) {
    const BuiltinGlyphFont& font = BuiltinGlyphFont::instance();
    std::set<std::vector<unsigned char>> shapes;
    for (unsigned code = 32; code <= 90; ++code) {
        const unsigned char* pixels = font.glyph(static_cast<unsigned char>(code));
        const std::vector<unsigned char> shape(pixels, pixels + 2304);
        const bool blank =
            std::all_of(shape.begin(), shape.end(), [](unsigned char p) { return p == 0; });
        EXPECT_EQ(blank, code == 32) << code;
        shapes.insert(shape);
    }
    // 59 is every code from 32 to 90, so no two glyphs share a shape.
    EXPECT_EQ(shapes.size(), 59u);
}

}  // namespace
