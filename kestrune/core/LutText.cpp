#include "core/LutText.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "core/BasicLogger.h"

namespace LutText {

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
    if (terminated && length > 0 && line[length - 1] == '\r') {
        --length;
    }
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
    int64_t tokens = -1;
    int64_t lines = 0;
    LineReader reader(data, size);
    const char* line = nullptr;
    size_t length = 0;
    bool terminated = false;
    while (reader.next(line, length, terminated)) {
        if (length > kMaxLineLength) {
            return lineTooLong(reader.lineNumber());
        }
        if (lines == std::numeric_limits<int32_t>::max()) {
            return ErrorValue("Too many lines in lut data.");
        }
        ++lines;
        if (tokens < 0 && isEntryLine(line, length)) {
            tokens = 0;
            for (size_t i = 0; i < length; ++i) {
                const bool space = isspace(static_cast<unsigned char>(line[i])) != 0;
                const bool startsToken =
                    !space && (i == 0 || isspace(static_cast<unsigned char>(line[i - 1])) != 0);
                tokens += startsToken ? 1 : 0;
            }
        }
    }
    depth = static_cast<int32_t>(lines);
    channels = tokens < 0 ? -1 : static_cast<int32_t>(tokens - 1);
    return ErrorValue();
}

namespace {
// Marks the line breaks of a run of character data that holds more than
// white space; runs of white space alone stay as the parser expects them.
void appendCharacterData(std::string& text, std::string& run) {
    const bool content = run.find_first_not_of(" \t\n") != std::string::npos;
    for (char& c : run) {
        if (content && c == '\n') {
            c = kLineBreakMark;
        }
    }
    text += run;
    run.clear();
}
}  // namespace

std::string markLineBreaks(const char* xml, size_t size) {
    std::string text;
    text.reserve(size);
    std::string run;
    enum class Place { CharacterData, Tag, Comment, Cdata } place = Place::CharacterData;
    char quote = 0;
    for (size_t i = 0; i < size; ++i) {
        char c = xml[i];
        if (c == '\r') {
            c = '\n';
            if (i + 1 < size && xml[i + 1] == '\n') {
                ++i;
            }
        }
        const char* rest = xml + i;
        const size_t left = size - i;
        switch (place) {
            case Place::CharacterData:
                if (c != '<') {
                    run.push_back(c);
                    continue;
                }
                appendCharacterData(text, run);
                place = left >= 4 && memcmp(rest, "<!--", 4) == 0        ? Place::Comment
                        : left >= 9 && memcmp(rest, "<![CDATA[", 9) == 0 ? Place::Cdata
                                                                         : Place::Tag;
                break;
            case Place::Tag:
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    place = Place::CharacterData;
                }
                break;
            case Place::Comment:
            case Place::Cdata: {
                const char* close = place == Place::Comment ? "-->" : "]]>";
                if (left >= 3 && memcmp(rest, close, 3) == 0) {
                    text.append(close, 2);
                    i += 2;
                    c = '>';
                    place = Place::CharacterData;
                } else if (place == Place::Cdata && c == '\n') {
                    c = kLineBreakMark;
                }
                break;
            }
        }
        text.push_back(c);
    }
    appendCharacterData(text, run);
    return text;
}

void restoreLineBreaks(std::string& text) {
    for (char& c : text) {
        if (c == kLineBreakMark) {
            c = '\n';
        }
    }
}

void log(int level, const char* format, ...) {
    BasicLogger* logger = BasicLogger::instance();
    if (logger == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    logger->logV(level, format, arguments);
    va_end(arguments);
}

}  // namespace LutText
