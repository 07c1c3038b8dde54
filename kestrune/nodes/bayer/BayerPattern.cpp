/*
 * Parses and checks the four-letter colour filter pattern, and maps pixel positions to colour
 * planes. Input is upper-cased and trimmed before it is compared with the four accepted cells. A
 * rejected pattern gets a reason naming its length, a bad letter or a wrong layout.
 */
#include "nodes/bayer/BayerPattern.h"

#include <cctype>
#include <cstdio>

namespace {

bool isSpace(char c) {
    // Matches space and the control codes 9 to 13, which run from tab to carriage return.
    return c == ' ' || (c >= 9 && c <= 13);
}

std::string reasonOf(const std::string& pattern) {
    char reason[64];
    if (pattern.size() != 4) {
        snprintf(reason, sizeof(reason), "has %d components", static_cast<int>(pattern.size()));
        return reason;
    }
    int counts[3] = {0, 0, 0};
    for (char letter : pattern) {
        if (letter == 'R') {
            ++counts[0];
        } else if (letter == 'G') {
            ++counts[1];
        } else if (letter == 'B') {
            ++counts[2];
        } else {
            snprintf(reason, sizeof(reason), "has invalid color %c", letter);
            return reason;
        }
    }
    // If the counts are right but the cell is not accepted, both greens share a row or a column,
    // as in "GGRB".
    if (counts[0] == 1 && counts[1] == 2 && counts[2] == 1) {
        return "green pixels are not diagonal";
    }
    return "has incorrect color counts";
}

}  // namespace

const std::vector<std::string>& offeredBayerPatterns() {
    static const std::vector<std::string> names{"grbg", "gbrg", "rggb", "bggr"};
    return names;
}

std::string normaliseBayerPattern(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        // The cast to unsigned char keeps std::toupper defined for bytes above 127.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    size_t first = 0;
    while (first < upper.size() && isSpace(upper[first])) {
        ++first;
    }
    size_t last = upper.size();
    while (last > first && isSpace(upper[last - 1])) {
        --last;
    }
    // Example: "  rggb\n" becomes "RGGB", while text that is all white space gives an empty
    // string.
    return upper.substr(first, last - first);
}

ErrorValue checkBayerPattern(const std::string& text) {
    const std::string pattern = normaliseBayerPattern(text);
    for (const char* accepted : {"RGGB", "BGGR", "GBRG", "GRBG"}) {
        if (pattern == accepted) {
            return ErrorValue();
        }
    }
    return ErrorValue(
        "Invalid pattern '%s'. Pattern must have four components of type R, G and B (but %s)",
        pattern.c_str(), reasonOf(pattern).c_str());
}

ErrorValue setBayerPattern(std::string& stored, const std::string& text) {
    // The normalised text is stored even when the check that follows fails.
    stored = normaliseBayerPattern(text);
    return checkBayerPattern(stored);
}

int bayerColorIndex(const std::string& pattern, int x, int y) {
    // Example: GRBG at x 1, y 0 gives position 1, letter 'R', plane 0. A pattern shorter than the
    // position reads a zero char and throws.
    const size_t position = static_cast<size_t>(2 * (y & 1) + (x & 1));
    const char letter = position < pattern.size() ? pattern[position] : '\0';
    switch (letter) {
        case 'R':
            return 0;
        case 'G':
            return 1;
        case 'B':
            return 2;
        default:
            throw ErrorValue("internal error: invalid Bayer color %c", letter);
    }
}
