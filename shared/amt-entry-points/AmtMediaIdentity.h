#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the toolkit writes into the header of every track file it makes, so that its files are
// told from any other by what they hold, never by their names alone: the maker (the
// Identification set's company and product names), the clip (the material package's name: the
// name of the clip's folder) and the track (the file package's name: the track file's name
// without ".mxf", such as "ClipV01").
constexpr const char* AMT_MEDIA_COMPANY_NAME = "Kestrune";
constexpr const char* AMT_MEDIA_PRODUCT_NAME = "Kestrune MXF toolkit";

// Latin-1 bytes as UTF-8.
inline std::string amt_latin1_to_utf8(const std::string& latin1) {
    std::string text;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The length of the UTF-8 sequence at text[at], its code point in code; 0 when the bytes there
// are not one (overlong forms, surrogates and code points beyond U+10FFFF included).
inline size_t amt_utf8_sequence(const std::string& text, size_t at, char32_t& code) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const size_t length = byte < 0x80                   ? 1
                          : byte >= 0xC2 && byte < 0xE0 ? 2
                          : byte >= 0xE0 && byte < 0xF0 ? 3
                          : byte >= 0xF0 && byte < 0xF5 ? 4
                                                        : 0;
    if (length == 0 || text.size() - at < length) {
        return 0;
    }
    code = length == 1 ? byte : byte & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// The code points of UTF-8 text; false for text that is not UTF-8.
inline bool amt_utf8_code_points(const std::string& text, std::u32string& codes) {
    codes.clear();
    for (size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const size_t length = amt_utf8_sequence(text, i, code);
        if (length == 0) {
            return false;
        }
        codes += code;
        i += length;
    }
    return true;
}

// A name as the header holds it, in UTF-8: a name that is UTF-8 already stays as it is, any
// other is read as Latin-1, so that every folder name gives a text of its own.
inline std::string amt_media_name_text(const std::string& name) {
    std::u32string codes;
    return amt_utf8_code_points(name, codes) ? name : amt_latin1_to_utf8(name);
}
