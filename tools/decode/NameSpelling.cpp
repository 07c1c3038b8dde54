#include "NameSpelling.h"

#include <cstddef>

namespace KestruneDecode {

namespace {

// Bytes of the character at `at`: an ASCII byte, a UTF-8 sequence, or a byte
// that is neither (taken as a character of its own).
size_t characterLength(const std::string& name, size_t at) {
    size_t length = 1;
    if (static_cast<unsigned char>(name[at]) >= 0xC0) {
        while (length < 4 && at + length < name.size() &&
               (static_cast<unsigned char>(name[at + length]) & 0xC0) == 0x80) {
            ++length;
        }
    }
    return length;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// ASCII letters that some table takes a character beyond ASCII for.
bool hasRelativesBeyondAscii(char c) {
    const char lower = lowerAscii(c);
    return lower == 'i' || lower == 'k' || lower == 's';
}

}  // namespace

Spelling compareSpellings(const std::string& a, const std::string& b) {
    Spelling result = Spelling::Same;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const size_t lengthA = characterLength(a, i);
        const size_t lengthB = characterLength(b, j);
        const bool asciiA = lengthA == 1 && isAscii(a[i]);
        const bool asciiB = lengthB == 1 && isAscii(b[j]);
        if (asciiA && asciiB) {
            if (lowerAscii(a[i]) != lowerAscii(b[j])) {
                return Spelling::Other;
            }
        } else if (a.compare(i, lengthA, b, j, lengthB) != 0) {
            if ((asciiA && !hasRelativesBeyondAscii(a[i])) ||
                (asciiB && !hasRelativesBeyondAscii(b[j]))) {
                return Spelling::Other;
            }
            result = Spelling::Possibly;
        }
        i += lengthA;
        j += lengthB;
    }
    return i == a.size() && j == b.size() ? result : Spelling::Other;
}

std::string spellingKey(const std::string& name) {
    std::string key;
    key.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        const size_t length = characterLength(name, at);
        const bool ascii = length == 1 && isAscii(name[at]);
        // No name holds '/', so it stands for every character of a class.
        key += ascii && !hasRelativesBeyondAscii(name[at]) ? lowerAscii(name[at]) : '/';
        at += length;
    }
    return key;
}

}  // namespace KestruneDecode
