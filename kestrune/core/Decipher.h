#pragma once

#include <cstddef>
#include <string>

#include "core/CryptKey.h"
#include "core/ErrorValue.h"

// Deciphers little-endian 32-bit words with XXTEA. The output is exactly the
// deciphered bytes; it is emptied on every failure. Never throws.
ErrorValue decryptData(std::string& output, const std::string& input, const CryptKey& key);

// Enciphered bytes the build embedded in the library.
struct StoredResource {
    const unsigned char* bytes;
    size_t size;

    std::string toString() const { return std::string(reinterpret_cast<const char*>(bytes), size); }
};

// Deciphers a sealed resource and checks its header: a wrong key or damaged
// data gives "decipher failed" instead of garbage.
ErrorValue decipherResource(std::string& text, const std::string& stored, const CryptKey& key);
ErrorValue decipherResource(std::string& text, const StoredResource& stored, const CryptKey& key);
