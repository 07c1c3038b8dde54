#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The library's 48 x 48 bitmap font for the codes 32 to 90, one byte of ink
// coverage (0 to 255) a pixel, rows top first. Built when the library loads.
class BuiltinGlyphFont {
public:
    static constexpr uint32_t kCellWidth = 48;
    static constexpr uint32_t kCellHeight = 48;
    static constexpr uint32_t kFirstCode = 32;
    static constexpr uint32_t kLastCode = 90;
    static constexpr uint32_t kGlyphBytes = kCellWidth * kCellHeight;

    static const BuiltinGlyphFont& instance();

    BuiltinGlyphFont();
    BuiltinGlyphFont(const BuiltinGlyphFont&) = delete;
    BuiltinGlyphFont& operator=(const BuiltinGlyphFont&) = delete;

    uint32_t cellWidth() const { return cellWidth_; }
    uint32_t cellHeight() const { return cellHeight_; }
    uint32_t firstCode() const { return firstCode_; }
    uint32_t lastCode() const { return lastCode_; }
    const unsigned char* bitmaps() const { return bitmaps_; }
    // Codes outside 32 to 90 give the blank; small letters give their capitals.
    const unsigned char* glyph(unsigned char code) const { return glyphs_[code]; }

private:
    uint32_t cellWidth_ = kCellWidth;
    uint32_t cellHeight_ = kCellHeight;
    uint32_t firstCode_ = kFirstCode;
    uint32_t lastCode_ = kLastCode;
    const unsigned char* bitmaps_ = nullptr;
    const unsigned char* glyphs_[256] = {};
    std::vector<unsigned char> pixels_;
};
