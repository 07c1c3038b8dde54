#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ErrorValue.h"

class TiXmlElement;

// Line, number and XML handling shared by the LUT text readers, over bytes in
// memory.
namespace LutText {

// Longest line of a LUT text.
constexpr size_t kMaxLineLength = 2047;

// Splits bytes into lines at "\n" (a "\r\n" pair counts as one line break).
class LineReader {
public:
    LineReader(const char* data, size_t size) : end_(data + size), next_(data) {}

    // The next line without its line break; false at the end of the bytes.
    // `terminated` tells whether a line break ended it.
    bool next(const char*& line, size_t& length, bool& terminated);
    uint64_t lineNumber() const { return lineNumber_; }

private:
    const char* end_;
    const char* next_;
    uint64_t lineNumber_ = 0;
};

// Skips the blanks and tabs that may begin a line.
void skipIndent(const char*& line, size_t& length);
// Lines that hold no entry: empty once indented, or beginning with "#".
bool isEntryLine(const char* line, size_t length);
ErrorValue lineTooLong(uint64_t lineNumber);

// Counts the lines of an indexed text, a last line without a line break
// included, and the tokens of its first entry line minus one (the index).
ErrorValue analyze(int32_t& channels, int32_t& depth, const char* data, size_t size);

// How a whitespace-free token reads as a number of one type.
enum class NumberRead {
    Valid,
    // Not even its beginning is a number: a formatted scan converts nothing.
    NoNumber,
    // A number followed by other characters ("12abc", "0-1").
    Malformed,
    // A whole number the type cannot hold: negative, or too large.
    OutOfRange,
    // NaN or an infinity, for float entries.
    NotFinite,
};

// Unsigned decimals with an optional sign; floats as the C library reads them.
NumberRead readNumber(const char* token, size_t length, uint64_t limit, uint64_t& value);
NumberRead readNumber(const char* token, size_t length, float& value);

// "Line 3: value "70000" is outside 0 .. 65535." for a token read as `read`
// (anything but Valid and NoNumber); `what` names the token ("value", "index").
ErrorValue badNumber(uint64_t lineNumber, const char* what, const char* token, size_t length,
                     NumberRead read, uint64_t limit);

// Deepest element nesting read from XML LUT and look files: the XML parser
// recurses once per level, so deeper files would exhaust the stack.
constexpr uint32_t kMaxXmlDepth = 256;

// The XML parser folds the white space of character data into single blanks,
// which would join the lines of an indexed text. Line breaks in character data
// inside elements are swapped for a mark before parsing and back in the
// extracted texts.
constexpr char kLineBreakMark = '\x1e';

struct PreparedXml {
    // For the parser in its byte-wise (legacy) encoding.
    std::string text;
    // The deepest element nesting the parser reaches in `text`.
    uint32_t depth = 0;
};

// Cuts the bytes at the first NUL (where the parser stops), drops a UTF-8
// byte-order mark, turns CR LF and lone CR into LF as the parser's file loader
// does, marks the line breaks of character data, and measures the nesting by
// walking the text token by token as the parser will.
PreparedXml prepareXml(const char* xml, size_t size);
void restoreLineBreaks(std::string& text);

// Appends the text children of an element in order, each after one blank;
// comments are skipped. False when the element holds anything else.
bool appendTextChildren(const TiXmlElement& element, std::string& text);

// A line of the LUT code at a logger level (LOG_ERR ... LOG_DBG).
void log(int level, const char* format, ...) KESTRUNE_PRINTF(2, 3);

}  // namespace LutText
