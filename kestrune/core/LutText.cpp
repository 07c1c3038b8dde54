/*
 * Reads LUT text from memory. LineReader splits lines, analyze measures an indexed text by its
 * line count and first entry's tokens, readNumber classifies tokens and badNumber turns a failed
 * read into a line-numbered error. For XML, prepareXml normalises line breaks, then XmlWalk scans
 * the text the way the parser reads it, measuring element depth and swapping line breaks in
 * element character data for kLineBreakMark. appendTextChildren gathers an element's texts, and
 * restoreLineBreaks undoes the swap in them.
 */
#include "core/LutText.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/BasicLogger.h"

namespace LutText {

// With "ab\r\ncd" the first call gives "ab" (length 2, terminated) and the second "cd" (not
// terminated); bytes ending in "\n" yield no empty last line, since next_ then equals end_.
bool LineReader::next(const char*& line, size_t& length, bool& terminated) {
    if (next_ >= end_) {
        return false;
    }
    line = next_;
    const void* found = memchr(next_, '\n', static_cast<size_t>(end_ - next_));
    const char* lineEnd = found ? static_cast<const char*>(found) : end_;
    terminated = found != nullptr;
    next_ = terminated ? lineEnd + 1 : end_;
    length = static_cast<size_t>(lineEnd - line);
    // A "\r" is stripped only before a "\n", so a lone final "\r" stays in the line.
    if (terminated && length > 0 && line[length - 1] == '\r') {
        --length;
    }
    // Counted per line returned, so after the first call lineNumber() is 1, the number of the line
    // just read.
    ++lineNumber_;
    return true;
}

void skipIndent(const char*& line, size_t& length) {
    while (length > 0 && (*line == ' ' || *line == '\t')) {
        ++line;
        --length;
    }
}

bool isEntryLine(const char* line, size_t length) {
    // line and length are copies here, so the caller's pointer is not advanced.
    skipIndent(line, length);
    return length > 0 && line[0] != '#';
}

ErrorValue lineTooLong(uint64_t lineNumber) {
    return ErrorValue("Line %llu is longer than %d characters.",
                      static_cast<unsigned long long>(lineNumber),
                      static_cast<int>(kMaxLineLength));
}

ErrorValue analyze(int32_t& channels, int32_t& depth, const char* data, size_t size) {
    channels = 0;
    depth = 0;
    // -1 means no entry line seen yet; only the first entry line's tokens are counted.
    int64_t tokens = -1;
    int64_t lines = 0;
    LineReader reader(data, size);
    const char* line = nullptr;
    size_t length = 0;
    bool terminated = false;
    while (reader.next(line, length, terminated)) {
        // Checked before the line is counted, so the error names the offending line.
        if (length > kMaxLineLength) {
            return lineTooLong(reader.lineNumber());
        }
        // Stops at INT32_MAX lines so the count fits the int32_t depth.
        if (lines == std::numeric_limits<int32_t>::max()) {
            return ErrorValue("Too many lines in lut data.");
        }
        ++lines;
        if (tokens < 0 && isEntryLine(line, length)) {
            tokens = 0;
            for (size_t i = 0; i < length; ++i) {
                const bool space = isspace(static_cast<unsigned char>(line[i])) != 0;
                // A token starts at a non-space byte that opens the line or follows white space,
                // so "  0 1 2 3" gives 4 tokens.
                const bool startsToken =
                    !space && (i == 0 || isspace(static_cast<unsigned char>(line[i - 1])) != 0);
                tokens += startsToken ? 1 : 0;
            }
        }
    }
    // Every line counts, blank and "#" lines included.
    depth = static_cast<int32_t>(lines);
    // The first token is the index: "0 1 2 3\n1 4 5 6\n" gives depth 2 and channels 3; a text with
    // no entry line gives -1.
    channels = tokens < 0 ? -1 : static_cast<int32_t>(tokens - 1);
    return ErrorValue();
}

NumberRead readNumber(const char* token, size_t length, uint64_t limit, uint64_t& value) {
    size_t i = 0;
    bool negative = false;
    // A sign is accepted, but only "-0" survives a minus; any other negative is OutOfRange.
    if (i < length && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    // A bare sign or a non-digit start, such as "-" or "x1", is NoNumber.
    if (i == length || !isdigit(static_cast<unsigned char>(token[i]))) {
        return NumberRead::NoNumber;
    }
    uint64_t magnitude = 0;
    bool tooLarge = false;
    for (; i < length && isdigit(static_cast<unsigned char>(token[i])); ++i) {
        const unsigned digit = static_cast<unsigned>(token[i] - '0');
        // True exactly when magnitude * 10 + digit would exceed the uint64_t maximum; scanning
        // continues so trailing characters can still report Malformed.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            tooLarge = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    // Trailing characters take precedence over range: "99999999999999999999x" is Malformed, not
    // OutOfRange.
    if (i != length) {
        return NumberRead::Malformed;
    }
    // With limit 65535: "70000" is OutOfRange, "+12" gives 12 and "-0" gives 0.
    if (tooLarge || magnitude > limit || (negative && magnitude != 0)) {
        return NumberRead::OutOfRange;
    }
    value = magnitude;
    return NumberRead::Valid;
}

NumberRead readNumber(const char* token, size_t length, float& value) {
    // The copy gives strtof the terminating NUL that the token span lacks.
    const std::string text(token, length);
    char* end = nullptr;
    const float number = strtof(text.c_str(), &end);
    if (end == text.c_str()) {
        return NumberRead::NoNumber;
    }
    // strtof must consume every byte: "1.5x" stops after "1.5" and is Malformed.
    if (end != text.c_str() + length) {
        return NumberRead::Malformed;
    }
    // Catches "nan" and "inf" spellings, and values too large for float, which strtof returns as
    // an infinity.
    if (!std::isfinite(number)) {
        return NumberRead::NotFinite;
    }
    value = number;
    return NumberRead::Valid;
}

ErrorValue badNumber(uint64_t lineNumber, const char* what, const char* token, size_t length,
                     NumberRead read, uint64_t limit) {
    // Value lists have no line length limit: quote only the start of a long token.
    const int shown = static_cast<int>(std::min<size_t>(length, 64));
    const unsigned long long line = static_cast<unsigned long long>(lineNumber);
    // Malformed and any other read fall to the default message; limit is printed only for
    // OutOfRange.
    switch (read) {
        case NumberRead::OutOfRange:
            return ErrorValue("Line %llu: %s \"%.*s\" is outside 0 .. %llu.", line, what, shown,
                              token, static_cast<unsigned long long>(limit));
        case NumberRead::NotFinite:
            return ErrorValue("Line %llu: %s \"%.*s\" is not a finite number.", line, what, shown,
                              token);
        default:
            return ErrorValue("Line %llu: %s \"%.*s\" is not a number.", line, what, shown, token);
    }
}

namespace {

// Character classes of the XML parser (C locale; bytes from 127 up count as
// letters).
bool isXmlSpace(char c) {
    return isspace(static_cast<unsigned char>(c)) != 0;
}
bool isNameStart(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 127 || isalpha(byte) != 0 || c == '_';
}
bool isNameChar(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 127 || isalnum(byte) != 0 || c == '_' || c == '-' || c == '.' || c == ':';
}

// Walks XML text token by token exactly as the parser reads it in its
// byte-wise encoding: the same kinds of node, the same extent of comments,
// quoted values and character entities, and the same points where it gives
// up. So the element nesting counted here is the depth of the parser's tree
// and of its recursion. Every step answers false where the parser stops.
class XmlWalk {
public:
    // text_ refers to the caller's string, which characterData edits in place; bytes are only
    // replaced, never inserted or removed, so size_ stays valid.
    explicit XmlWalk(std::string& text) : text_(text), size_(text.size()) {}

    // Marks line breaks on the way and answers the deepest nesting.
    uint32_t run() {
        // Outside any element only blanks and a "<" may follow, so other text, the end of text or
        // a failing node ends the walk; inside one, character data is read up to the next "<".
        while (open_.empty() ? skipSpace() && at('<') : characterData()) {
            if (!node()) {
                break;
            }
        }
        return deepest_;
    }

private:
    // A name where it stands in the text.
    struct Name {
        size_t start;
        size_t length;
    };

    bool sameName(const Name& a, const Name& b) const {
        return a.length == b.length &&
               text_.compare(a.start, a.length, text_, b.start, b.length) == 0;
    }
    bool at(char c) const { return pos_ < size_ && text_[pos_] == c; }
    // With ignoreCase only the text byte is lowered, so the prefix must be lower case: "<?XML"
    // matches "<?xml".
    bool startsWith(const char* prefix, bool ignoreCase) const {
        const size_t length = strlen(prefix);
        if (size_ - pos_ < length) {
            return false;
        }
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(text_[pos_ + i]);
            if ((ignoreCase ? tolower(c) : c) != static_cast<unsigned char>(prefix[i])) {
                return false;
            }
        }
        return true;
    }
    bool skipSpace() {
        while (pos_ < size_ && isXmlSpace(text_[pos_])) {
            ++pos_;
        }
        return pos_ < size_;
    }
    // Searching from `from` keeps the opening from supplying the end: "<!-->" is an unclosed
    // comment, as the search for "-->" starts after "<!--". A miss moves pos_ to the end.
    bool skipPast(const char* end, size_t from) {
        const size_t found = text_.find(end, from);
        if (found == std::string::npos) {
            pos_ = size_;
            return false;
        }
        pos_ = found + strlen(end);
        return true;
    }
    bool name() {
        if (pos_ >= size_ || !isNameStart(text_[pos_])) {
            return false;
        }
        while (pos_ < size_ && isNameChar(text_[pos_])) {
            ++pos_;
        }
        // A name that runs to the end of the text fails, since no tag end can follow it.
        return pos_ < size_;
    }

    // At "&": "&#...;" and "&#x...;" are one character to the parser, which
    // finds the first ";" and checks only the digits back to the nearest
    // "#" or "x"; anything else is read as a plain "&".
    bool entity() {
        const size_t start = pos_;
        // Needs "&#" plus one more byte; otherwise the "&" is read as a plain character.
        if (start + 2 < size_ && text_[start + 1] == '#') {
            const bool hex = text_[start + 2] == 'x';
            if (hex && start + 3 >= size_) {
                return false;
            }
            // The ';' is searched from past "&#" or "&#x", so the backward scan always meets its
            // '#' or 'x' inside the entity: "&#65;" scans '5' and '6' and stops at '#'.
            const size_t semicolon = text_.find(';', start + (hex ? 3 : 2));
            if (semicolon == std::string::npos) {
                return false;
            }
            for (size_t q = semicolon - 1; text_[q] != (hex ? 'x' : '#'); --q) {
                const unsigned char c = static_cast<unsigned char>(text_[q]);
                // "&#x4G;" fails here on 'G'; only a lower-case 'x' marks hex.
                if (!(hex ? isxdigit(c) : isdigit(c))) {
                    return false;
                }
            }
            pos_ = semicolon + 1;
        } else {
            ++pos_;
        }
        return true;
    }

    // One character of character data or of a quoted value.
    bool nextCharacter() {
        // Callers reach this only with pos_ < size_.
        if (text_[pos_] == '&') {
            return entity();
        }
        ++pos_;
        return true;
    }

    // Character data up to the next "<"; true when a "<" follows.
    bool characterData() {
        const size_t start = pos_;
        bool readable = true;
        while (readable && pos_ < size_ && text_[pos_] != '<') {
            readable = nextCharacter();
        }
        // Marks line breaks in everything consumed, including the part read before a failing
        // entity.
        for (size_t i = start; i < pos_; ++i) {
            if (text_[i] == '\n') {
                text_[i] = kLineBreakMark;
            }
        }
        // False at the end of text or on an unreadable entity, either of which ends run().
        return readable && pos_ < size_;
    }

    // name = "value", name = 'value' or name = value.
    bool attribute(Name& attributeName) {
        attributeName.start = pos_;
        if (!name()) {
            return false;
        }
        attributeName.length = pos_ - attributeName.start;
        // Blanks may surround "="; reaching the end of text at any point fails.
        if (!skipSpace() || !at('=')) {
            return false;
        }
        ++pos_;
        if (!skipSpace()) {
            return false;
        }
        const char quote = text_[pos_];
        if (quote == '"' || quote == '\'') {
            ++pos_;
            while (pos_ < size_ && text_[pos_] != quote) {
                if (!nextCharacter()) {
                    return false;
                }
            }
            // A value without its closing quote fails.
            if (pos_ >= size_) {
                return false;
            }
            ++pos_;
            return true;
        }
        // Unquoted values end at a blank, "/" or ">"; a quote inside one fails.
        while (pos_ < size_ && !isXmlSpace(text_[pos_]) && text_[pos_] != '/' &&
               text_[pos_] != '>') {
            if (text_[pos_] == '"' || text_[pos_] == '\'') {
                return false;
            }
            ++pos_;
        }
        return pos_ < size_;
    }

    // From the element name to the end of its start tag.
    bool startTag(size_t& nameLength, bool& empty) {
        // pos_ stands at "<"; the increment moves it to the first name byte.
        const size_t nameStart = ++pos_;
        if (!name()) {
            return false;
        }
        nameLength = pos_ - nameStart;
        // Cleared per tag, so repeated names are looked for only within one start tag.
        attributes_.clear();
        for (;;) {
            if (!skipSpace()) {
                return false;
            }
            if (at('/')) {
                empty = true;
                ++pos_;
                // A "/" must be followed directly by ">".
                if (!at('>')) {
                    return false;
                }
                ++pos_;
                return true;
            }
            if (at('>')) {
                empty = false;
                ++pos_;
                return true;
            }
            Name attributeName{};
            if (!attribute(attributeName)) {
                return false;
            }
            // The parser refuses an attribute given twice.
            for (const Name& earlier : attributes_) {
                if (sameName(earlier, attributeName)) {
                    return false;
                }
            }
            attributes_.push_back(attributeName);
        }
    }

    // After "<?xml": only the version, encoding and standalone values are
    // read as attributes; any other word is skipped up to a blank or ">".
    bool declaration() {
        // Words match as case-insensitive prefixes, so "versionX=1" is read as an attribute; a
        // skipped word ends at a blank or ">", so "?>" ends the declaration.
        while (pos_ < size_) {
            if (at('>')) {
                ++pos_;
                return true;
            }
            if (!skipSpace()) {
                return false;
            }
            if (startsWith("version", true) || startsWith("encoding", true) ||
                startsWith("standalone", true)) {
                Name ignored{};
                if (!attribute(ignored)) {
                    return false;
                }
            } else {
                while (pos_ < size_ && !at('>') && !isXmlSpace(text_[pos_])) {
                    ++pos_;
                }
            }
        }
        // The text ran out before a ">".
        return false;
    }

    // At "</" inside an element: its own name, blanks, ">".
    bool endTag() {
        // The element is popped before its name is checked; a failure stops run() regardless.
        const Name open = open_.back();
        open_.pop_back();
        pos_ += 2;
        // The name must repeat exactly and stand alone: with "<a>" open, "</ab>" matches "a", then
        // fails at 'b' because only blanks and ">" may follow.
        if (size_ - pos_ < open.length || !sameName(open, Name{pos_, open.length})) {
            return false;
        }
        pos_ += open.length;
        if (!skipSpace() || !at('>')) {
            return false;
        }
        ++pos_;
        return true;
    }

    // At "<".
    bool node() {
        const char next = pos_ + 1 < size_ ? text_[pos_ + 1] : '\0';
        // Tested first and only inside an element; at top level "</" falls to the skip below,
        // since '/' cannot start a name.
        if (!open_.empty() && next == '/') {
            return endTag();
        }
        // Tested before the element case so "<?xml" in any letter case is a declaration; other
        // "<?" forms are skipped to the next ">".
        if (startsWith("<?xml", true)) {
            pos_ += 5;
            return declaration();
        }
        if (startsWith("<!--", false)) {
            return skipPast("-->", pos_ + 4);
        }
        if (startsWith("<![CDATA[", false)) {
            return skipPast("]]>", pos_ + 9);
        }
        // Covers "<!DOCTYPE" and similar forms, skipped to the first ">".
        if (next == '!' || !isNameStart(next)) {
            return skipPast(">", pos_ + 1);
        }
        // The element counts from its start, as the parser's tree holds it
        // even when its start tag fails.
        const size_t start = pos_ + 1;
        deepest_ = std::max(deepest_, static_cast<uint32_t>(open_.size() + 1));
        size_t nameLength = 0;
        bool empty = false;
        if (!startTag(nameLength, empty)) {
            return false;
        }
        // Empty elements never open a level: "<a><b/></a>" reaches depth 2 and leaves nothing
        // open.
        if (!empty) {
            open_.push_back({start, nameLength});
        }
        return true;
    }

    std::string& text_;
    const size_t size_;
    size_t pos_ = 0;
    // Elements still open, innermost last; its size is the current nesting.
    std::vector<Name> open_;
    std::vector<Name> attributes_;
    uint32_t deepest_ = 0;
};

}  // namespace

PreparedXml prepareXml(const char* xml, size_t size) {
    PreparedXml prepared;
    std::string& text = prepared.text;
    // Bytes after the first NUL are ignored.
    const void* nul = memchr(xml, '\0', size);
    const size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - xml) : size;
    // Only a byte-order mark at the very start is dropped.
    size_t i = end >= 3 && memcmp(xml, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    text.reserve(end - i);
    for (; i < end; ++i) {
        char c = xml[i];
        // Both "\r\n" and a lone "\r" become one "\n": "a\r\r\nb" becomes "a\n\nb".
        if (c == '\r') {
            c = '\n';
            if (i + 1 < end && xml[i + 1] == '\n') {
                ++i;
            }
        }
        text.push_back(c);
    }
    // The walk runs over the prepared copy, marking its line breaks in place.
    prepared.depth = XmlWalk(text).run();
    return prepared;
}

void restoreLineBreaks(std::string& text) {
    for (char& c : text) {
        // Every mark byte becomes "\n", whether the walk placed it or the input held it.
        if (c == kLineBreakMark) {
            c = '\n';
        }
    }
}

void log(int level, const char* format, ...) {
    BasicLogger* logger = BasicLogger::instance();
    // Without a logger instance the message is dropped.
    if (logger == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    logger->logV(level, format, arguments);
    va_end(arguments);
}

bool appendTextChildren(const TiXmlElement& element, std::string& text) {
    for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling()) {
        if (child->ToComment()) {
            continue;
        }
        // Any child that is neither comment nor text fails, with the texts before it already
        // appended.
        if (!child->ToText()) {
            return false;
        }
        // Each text follows one blank: children "1 2" and "3" give " 1 2 3".
        text += ' ';
        text += child->ValueStr();
    }
    return true;
}

}  // namespace LutText
