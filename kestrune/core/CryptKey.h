#pragma once

#include <cstdint>
#include <string>

#include "core/ErrorValue.h"
#include "core/KeyStore.h"

// The 128-bit key of the decipher routine, word 0 first.
class CryptKey {
public:
    CryptKey() = default;

    // 32 hexadecimal digits, optionally after "0x"; 8 digits a word.
    ErrorValue fromText(const std::string& text);
    // The store's text: "0y" followed by 16 raw bytes (four little-endian
    // words), or a text for fromText.
    ErrorValue fromKeyStore(const OxelCryptography::KeyStore& store);

    bool isValid() const { return valid_; }
    // The four words, or null when the key is not valid.
    const uint32_t* words() const { return valid_ ? words_ : nullptr; }

private:
    void clear();

    uint32_t words_[4] = {};
    bool valid_ = false;
};
