#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>

#include "core/ErrorValue.h"

// Line handling shared by the LUT text readers, over bytes in memory.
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

// The XML parser folds the white space of character data into single blanks,
// which would join the lines of an indexed text. Line breaks in character data
// are swapped for a mark before parsing and back in the extracted texts.
constexpr char kLineBreakMark = '\x1e';
// Also turns CR LF and lone CR into LF, as the parser's file loader does.
std::string markLineBreaks(const char* xml, size_t size);
void restoreLineBreaks(std::string& text);

// A line of the LUT code at a logger level (LOG_ERR ... LOG_DBG).
void log(int level, const char* format, ...) KESTRUNE_PRINTF(2, 3);

// A read-only stream buffer over bytes in memory.
class SpanStreamBuf : public std::streambuf {
public:
    SpanStreamBuf(const char* data, size_t size) {
        char* begin = const_cast<char*>(data);
        setg(begin, begin, begin + size);
    }
};

}  // namespace LutText
