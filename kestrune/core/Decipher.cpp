/*
 * Turns enciphered bytes back into plain text. decryptData checks the key and the input length,
 * turns the bytes into words, deciphers them with the key's four words and turns them back into
 * bytes. decipherResource runs decryptData and then has ResourceCipher::unseal check and strip the
 * seal. Every failure leaves the output empty.
 */
#include "core/Decipher.h"

#include <new>
#include <vector>

#include "core/ResourceCipher.h"

ErrorValue decryptData(std::string& output, const std::string& input, const CryptKey& key) {
    output.clear();
    if (!key.isValid()) {
        return ErrorValue("refusing to decrypt data: key is not valid");
    }
    // Empty input succeeds with empty output before the length checks can reject it.
    if (input.empty()) {
        return ErrorValue();
    }
    const int size = static_cast<int>(input.size());
    // Example: 12 bytes pass as three words; 10 bytes fail here, and 4 bytes fail at the next
    // check.
    if (input.size() % 4 != 0) {
        return ErrorValue(
            "refusing to decrypt data of %d bytes since this is not a multiple of 32bit words",
            size);
    }
    // A single word cannot be deciphered: the cipher has no inverse for it.
    if (input.size() < 8) {
        return ErrorValue(
            "refusing to decrypt data of %d bytes since at least two 32bit words are needed", size);
    }
    std::vector<uint32_t> words;
    try {
        words = ResourceCipher::wordsFromBytes(input);
        ResourceCipher::decipherWords(words.data(), words.size(), key.words());
        output = ResourceCipher::bytesFromWords(words);
    } catch (const std::bad_alloc&) {
        output.clear();
        return ErrorValue("failed to decrypt data of %d bytes : could not allocate buffer", size);
    }
    return ErrorValue();
}

ErrorValue decipherResource(std::string& text, const std::string& stored, const CryptKey& key) {
    text.clear();
    std::string deciphered;
    ErrorValue result = decryptData(deciphered, stored, key);
    // Errors from decryptData come back without the "decipher failed" context; only a rejected
    // seal gets it, placed before unseal's own text.
    if (result.isError()) {
        return result;
    }
    result = ResourceCipher::unseal(deciphered, text);
    if (result.isError()) {
        return result.addMessage("decipher failed");
    }
    return result;
}

ErrorValue decipherResource(std::string& text, const StoredResource& stored, const CryptKey& key) {
    return decipherResource(text, stored.toString(), key);
}
