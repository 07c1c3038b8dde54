/*
 * Fills "@NAME@" marks in shader source text, line by line. fillShaderText splits the text at line
 * feeds. A line that holds only a mark after its leading blanks is replaced through
 * appendIndented; in any other line, replaceMarks replaces the marks where they stand.
 */
#include "framework/GpuShaderText.h"

#include <algorithm>
#include <cstring>

namespace vandor {

namespace {

std::string markOf(const char* name) {
    return std::string("@") + name + "@";
}

// The value's lines, each after `indent` and ending in a line end.
void appendIndented(const std::string& value, const std::string& indent, std::string& out) {
    size_t start = 0;
    while (start < value.size()) {
        // A value "a\nb" with indent "  " gives "  a\n  b\n"; a trailing line feed in the value
        // adds no empty line, and an empty value adds nothing.
        size_t end = value.find('\n', start);
        if (end == std::string::npos) {
            end = value.size();
        }
        out += indent;
        out.append(value, start, end - start);
        out += '\n';
        start = end + 1;
    }
}

void replaceMarks(std::string& line, ShaderParts parts) {
    for (const auto& part : parts) {
        const std::string mark = markOf(part.first);
        for (size_t at = line.find(mark); at != std::string::npos;
             at = line.find(mark, at + part.second.size())) {
            line.replace(at, mark.size(), part.second);
        }
    }
}

}  // namespace

std::string fillShaderText(const char* text, ShaderParts parts) {
    std::string out;
    const char* const end = text + std::strlen(text);
    for (const char* start = text; start < end;) {
        const char* lineEnd = std::find(start, end, '\n');
        std::string line(start, lineEnd);
        const bool ended = lineEnd != end;
        start = ended ? lineEnd + 1 : end;

        // Only blanks count as indent; a line indented with tabs never matches as a mark alone.
        const size_t indent = line.find_first_not_of(' ');
        const ShaderParts::value_type* whole = nullptr;
        for (const auto& part : parts) {
            // A later part with the same mark wins, and any trailing blank after the mark stops
            // the match.
            if (indent != std::string::npos &&
                line.compare(indent, std::string::npos, markOf(part.first)) == 0) {
                whole = &part;
            }
        }
        if (whole != nullptr) {
            appendIndented(whole->second, line.substr(0, indent), out);
            continue;
        }
        replaceMarks(line, parts);
        out += line;
        if (ended) {
            out += '\n';
        }
    }
    return out;
}

}  // namespace vandor
