/*
 * Tests deciphering against a block cipher encoder written here, so the library and the test check
 * each other. Bytes become little-endian words, referenceEncipher enciphers them, and they are
 * turned back into bytes and handed to decryptData or decipherResource. A sealed resource is the
 * magic word, the text length, the text and zero padding, enciphered as one block;
 * decipherResource deciphers it and then unseals it. Other cases cover refused inputs, the
 * embedded resource against its file, wrong keys, damaged bytes and each fault unseal reports, and
 * all check that the output string is emptied when there is no text.
 */
#include "core/Decipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "StoredResources/resourceCheck.h"
#include "core/KeyStore.h"
#include "core/ResourceCipher.h"

namespace {

// Corrected Block TEA as Wheeler and Needham published it, enciphering only;
// written apart from the library's code so that the two check each other.
void referenceEncipher(std::vector<uint32_t>& v, const uint32_t k[4]) {
    // Fewer rounds as the block grows: 2 words take 6 + 26 = 32 rounds, 64 words take 6.
    const size_t n = v.size();
    uint32_t sum = 0;
    // z starts as the last word, so the first word mixes with the end of the block, and each
    // updated word then feeds the next.
    uint32_t z = v[n - 1];
    for (size_t q = 6 + 52 / n; q > 0; --q) {
        sum += 0x9E3779B9u;
        // e picks which key words this round uses, together with the low two bits of the word
        // position.
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            // y wraps to word 0 at the last position, which makes the block circular.
            const uint32_t y = v[(p + 1) % n];
            const uint32_t mx = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
                                ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
            z = v[p] += mx;
        }
    }
}

// Lowest byte first, so the word 0x04030201 becomes the bytes 01 02 03 04.
std::string littleEndianBytes(const std::vector<uint32_t>& words) {
    std::string bytes;
    for (const uint32_t w : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>(w >> shift));
        }
    }
    return bytes;
}

std::vector<uint32_t> wordsOf(const std::string& bytes) {
    // Callers pass whole words: the vector holds size/4 words and each byte is ORed into its
    // place, lowest first.
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < bytes.size(); ++i) {
        words[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]))
                        << (8 * (i % 4));
    }
    return words;
}

CryptKey keyFrom(const char* text) {
    CryptKey key;
    // A bad key text fails the running test here but still returns the invalid key.
    EXPECT_FALSE(key.fromText(text).isError());
    return key;
}

CryptKey builtinKey() {
    CryptKey key;
    const ErrorValue result = key.fromKeyStore(OxelCryptography::builtinKeyStore());
    EXPECT_FALSE(result.isError()) << result.getMsg();
    return key;
}

TEST(DecipherTest, RoundTripWithReferenceCipher) {
    const char* keys[] = {"00000000000000000000000000000000", "0x0123456789abcdef0fedcba987654321",
                          "ffffffffffffffffffffffffffffffff"};
    const size_t wordCounts[] = {2, 3, 5, 12, 13, 64};
    for (const char* keyText : keys) {
        const CryptKey key = keyFrom(keyText);
        for (const size_t n : wordCounts) {
            std::string plain;
            for (size_t i = 0; i < 4 * n; ++i) {
                // The bytes depend on the word count too, so each size enciphers a different
                // message.
                plain.push_back(static_cast<char>(i * 37 + n));
            }
            std::vector<uint32_t> words = wordsOf(plain);
            referenceEncipher(words, key.words());
            const std::string enciphered = littleEndianBytes(words);
            // Fails at once if the encoder left the block unchanged, which would let the round
            // trip pass without any deciphering.
            ASSERT_NE(enciphered, plain);

            std::string output;
            const ErrorValue result = decryptData(output, enciphered, key);
            ASSERT_FALSE(result.isError()) << result.getMsg();
            EXPECT_EQ(output, plain) << keyText << ", " << n << " words";
        }
    }
}

TEST(DecipherTest, RefusedInputsEmptyTheOutput) {
    const CryptKey valid = keyFrom("0123456789abcdef0123456789abcdef");
    const CryptKey invalid;
    struct Case {
        const CryptKey* key;
        size_t bytes;
        const char* message;  // "" for success
    } cases[] = {
        {&invalid, 8, "refusing to decrypt data: key is not valid"},
        {&valid, 0, ""},
        {&valid, 10,
         "refusing to decrypt data of 10 bytes since this is not a multiple of 32bit words"},
        {&valid, 4,
         "refusing to decrypt data of 4 bytes since at least two 32bit words are needed"},
    };
    for (const Case& c : cases) {
        std::string output = "previous";
        // The key is checked first: 8 bytes would meet the size rules, yet an invalid key refuses
        // them.
        const ErrorValue result = decryptData(output, std::string(c.bytes, 'x'), *c.key);
        // An empty message marks the success case; empty input with a valid key deciphers to
        // nothing.
        EXPECT_EQ(result.isError(), *c.message != '\0') << c.bytes;
        EXPECT_EQ(result.getMsg(), c.message) << c.bytes;
        // Every case, success included, must replace the previous output with an empty string.
        EXPECT_EQ(output, "") << c.bytes;
    }
}

TEST(DecipherTest, SealedResourceLayout) {
    // Magic "KSR1", the text length, the text and zero padding, enciphered as one block.
    const std::string text = "abcde";
    std::string plain = "KSR1";
    // 5 text bytes and 3 zero bytes fill two words, so the block is 4 words, or 16 bytes.
    plain += std::string("\x05\x00\x00\x00", 4) + text + std::string(3, '\0');
    const CryptKey key = keyFrom("0x00010203040506070809aabbccddeeff");
    std::vector<uint32_t> words = wordsOf(plain);
    referenceEncipher(words, key.words());

    std::string deciphered = "previous";
    const ErrorValue result = decipherResource(deciphered, littleEndianBytes(words), key);
    ASSERT_FALSE(result.isError()) << result.getMsg();
    EXPECT_EQ(deciphered, text);
}

TEST(DecipherTest, EmbeddedResourceGivesTheOriginalBytes) {
    const std::string dataDir = KESTRUNE_TEST_DATA_DIR;
    // Drops the last component of the test data directory; the resource file is then found
    // relative to the directory above it.
    const std::string testsDir = dataDir.substr(0, dataDir.rfind('/'));
    std::ifstream file(testsDir + "/../resources/ResourceCheck.txt", std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string original((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    ASSERT_FALSE(original.empty());
    // The stored bytes are enciphered: the text does not show in them.
    EXPECT_EQ(StoredResources::resourceCheck.toString().find("Kestrune"), std::string::npos);

    std::string text;
    const ErrorValue result = decipherResource(text, StoredResources::resourceCheck, builtinKey());
    ASSERT_FALSE(result.isError()) << result.getMsg();
    EXPECT_EQ(text, original);
}

TEST(DecipherTest, WrongKeyOrDamagedDataIsReported) {
    const std::string stored = StoredResources::resourceCheck.toString();
    std::string damaged = stored;
    // Flipping one bit in the middle spreads through the whole block on deciphering, so the magic
    // no longer matches.
    damaged[damaged.size() / 2] ^= 0x10;
    struct Case {
        const char* what;
        std::string bytes;
        CryptKey key;
        const char* message;
    } cases[] = {
        {"wrong key", stored, keyFrom("0123456789abcdef0123456789abcdef"),
         "decipher failed\n  - no sealed resource: wrong key or damaged data"},
        {"damaged byte", damaged, builtinKey(),
         "decipher failed\n  - no sealed resource: wrong key or damaged data"},
        {"last word cut", stored.substr(0, stored.size() - 4), builtinKey(),
         "decipher failed\n  - no sealed resource: wrong key or damaged data"},
        {"empty", "", builtinKey(),
         "decipher failed\n  - 0 bytes are too short for a sealed resource"},
        {"one word", stored.substr(0, 4), builtinKey(),
         "refusing to decrypt data of 4 bytes since at least two 32bit words are needed"},
    };
    // Failures after deciphering come wrapped under decipher failed: empty input deciphers to
    // nothing and is then too short to unseal. The one-word case is refused by decryptData itself
    // and comes back without that line.
    for (const Case& c : cases) {
        std::string text = "previous";
        const ErrorValue result = decipherResource(text, c.bytes, c.key);
        EXPECT_TRUE(result.isError()) << c.what;
        EXPECT_EQ(result.getMsg(), c.message) << c.what;
        EXPECT_EQ(text, "") << c.what;
    }
}

// Deciphered bytes that are not a sealed resource say what is wrong with them.
TEST(DecipherTest, UnsealNamesTheFault) {
    // Builds the two little-endian header words and appends the rest as given, without
    // enciphering.
    const auto sealed = [](uint32_t magic, uint32_t length, const std::string& rest) {
        std::string bytes;
        for (const uint32_t word : {magic, length}) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes += static_cast<char>((word >> shift) & 0xFF);
            }
        }
        return bytes + rest;
    };
    const uint32_t magic = ResourceCipher::kSealMagic;
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {sealed(magic, 3, std::string("abc\0", 4)), ""},
        {sealed(magic, 3, "abcd"), "the padding of the sealed text is not zero"},
        {sealed(magic, 9, "abcd"), "sealed text of 9 bytes does not match 4 bytes of data"},
        {sealed(magic, 0, "abcd"), "sealed text of 0 bytes does not match 4 bytes of data"},
        {sealed(magic + 1, 4, "abcd"), "no sealed resource: wrong key or damaged data"},
        {"abcd", "4 bytes are too short for a sealed resource"},
    };
    // The text length is padded up to whole words. 3 needs 4 bytes and matches; 9 needs 12 and 0
    // needs 0, so neither matches 4 bytes of data; and fewer than 8 bytes leave no room for the
    // header.
    for (const auto& c : cases) {
        std::string text = "previous";
        const ErrorValue result = ResourceCipher::unseal(c.bytes, text);
        EXPECT_EQ(result.getMsg(), c.message);
        // Success gives the three text bytes without padding; any fault leaves the output empty.
        EXPECT_EQ(text, *c.message ? "" : "abc");
    }
}

}  // namespace
