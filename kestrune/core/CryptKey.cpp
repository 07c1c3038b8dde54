/*
 * Loads a 128-bit key into four 32-bit words. The words come either from 32 hex digits with an
 * optional "0x" prefix or, through a key store, from an 18-byte raw form tagged "0y". Each loader
 * clears first, so any failure leaves the key zeroed and invalid.
 */
#include "core/CryptKey.h"

#include <cctype>

namespace {
constexpr size_t kHexDigits = 32;
constexpr size_t kRawKeyLength = 18;

// Eight digits shifted in four bits at a time fill a word exactly, first digit highest: "0000001F"
// gives 0x1F.
bool parseHexWord(const std::string& digits, uint32_t& word) {
    word = 0;
    for (const char c : digits) {
        if (!isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        const uint32_t value = isdigit(static_cast<unsigned char>(c))
                                   ? static_cast<uint32_t>(c - '0')
                                   : static_cast<uint32_t>(tolower(c) - 'a' + 10);
        word = word << 4 | value;
    }
    return true;
}
}  // namespace

void CryptKey::clear() {
    for (uint32_t& word : words_) {
        word = 0;
    }
    valid_ = false;
}

ErrorValue CryptKey::fromText(const std::string& text) {
    clear();
    const std::string digits = text.compare(0, 2, "0x") == 0 ? text.substr(2) : text;
    if (digits.size() != kHexDigits) {
        return ErrorValue("incorrect key string size %d, must be 32 or 34",
                          static_cast<int>(text.size()));
    }
    // Parsed into a local array so words_ changes only once all four groups are valid.
    uint32_t words[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!parseHexWord(digits.substr(8 * i, 8), words[i])) {
            return ErrorValue("incorrect key string: contains invalid number");
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        words_[i] = words[i];
    }
    valid_ = true;
    return ErrorValue();
}

ErrorValue CryptKey::fromKeyStore(const OxelCryptography::KeyStore& store) {
    clear();
    const char* text = store.text();
    if (text == nullptr) {
        return ErrorValue("missing key");
    }
    // Raw keys may hold NUL bytes, so the store's length counts, not strlen.
    const std::string keyText(text, static_cast<size_t>(store.length()));
    // Each four-byte group after the tag is little-endian: bytes 01 02 03 04 give 0x04030201. Any
    // other length or tag falls back to the hex parser.
    if (keyText.size() == kRawKeyLength && keyText.compare(0, 2, "0y") == 0) {
        for (size_t i = 0; i < 4; ++i) {
            uint32_t word = 0;
            for (size_t b = 0; b < 4; ++b) {
                word |= static_cast<uint32_t>(static_cast<unsigned char>(keyText[2 + 4 * i + b]))
                        << (8 * b);
            }
            words_[i] = word;
        }
        valid_ = true;
        return ErrorValue();
    }
    return fromText(keyText);
}
