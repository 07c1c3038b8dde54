#pragma once

#include <tinyxml.h>

#include <string>

namespace xmltext {

// TinyXML steps over a whole UTF-8 sequence once its lead byte is read, even
// when the terminator is inside it, and then goes on parsing whatever memory
// follows. Parsing a copy that ends in more zero bytes than the longest
// sequence keeps every such step inside the copy, where it meets a zero.
inline void parse(TiXmlDocument& document, const char* text,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING) {
    constexpr size_t kPadding = 8;
    std::string padded(text);
    padded.append(kPadding, '\0');
    document.Parse(padded.c_str(), nullptr, encoding);
}

}  // namespace xmltext
