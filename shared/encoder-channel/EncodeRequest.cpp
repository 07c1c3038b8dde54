/*
 * Copies text into and out of the record's fixed-size text fields, bounding every read by the
 * field size.
 */
#include "encoder-channel/EncodeRequest.h"

#include <cstring>

bool copyFieldText(char* field, size_t fieldSize, const char* text) {
    if (fieldSize == 0) {
        return false;
    }
    const char* source = text != nullptr ? text : "";
    const size_t length = strnlen(source, fieldSize);
    // With fieldSize 4 and text "abcdef", strnlen stops at 4, so kept is 3: "abc" and one NUL are
    // written and false is returned.
    const size_t kept = length < fieldSize ? length : fieldSize - 1;
    std::memcpy(field, source, kept);
    std::memset(field + kept, 0, fieldSize - kept);
    return kept == length;
}

std::string fieldText(const char* field, size_t fieldSize) {
    if (fieldSize == 0) {
        return std::string();
    }
    return std::string(field, strnlen(field, fieldSize - 1));
}
