/*
 * Turns byte strings into little-endian 32-bit words, enciphers or deciphers them in place with
 * XXTEA under a four-word key, and turns them back into bytes. seal builds the plain block (magic
 * word, text length, text, zero padding) and enciphers it. unseal only checks a block that is
 * already deciphered and pulls out the text, so a reader runs wordsFromBytes, decipherWords and
 * bytesFromWords first.
 */
#include "core/ResourceCipher.h"

namespace ResourceCipher {

namespace {
constexpr uint32_t kDelta = 0x9E3779B9u;

// One XXTEA step for word p. It mixes the next word y and the previous result z with the running
// sum, and (p & 3) ^ e picks the key word, so the key word used changes with both position and
// cycle.
inline uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, size_t p, uint32_t e,
                    const uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

uint32_t loadWord(const std::string& bytes, size_t offset) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24;
}

void appendWord(std::string& bytes, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((word >> shift) & 0xFFu));
    }
}
}  // namespace

void encipherWords(uint32_t* words, size_t count, const uint32_t key[4]) {
    if (count < 2) {
        return;
    }
    // Fewer words get more cycles. 2 words give 6 + 26 = 32, 13 words give 6 + 4 = 10, and from 53
    // words on the count stays at 6.
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / count);
    uint32_t sum = 0;
    uint32_t z = words[count - 1];
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < count - 1; ++p) {
            const uint32_t y = words[p + 1];
            z = words[p] += mix(y, z, sum, p, e, key);
        }
        const uint32_t y = words[0];
        z = words[count - 1] += mix(y, z, sum, p, e, key);
    } while (--rounds != 0);
}

void decipherWords(uint32_t* words, size_t count, const uint32_t key[4]) {
    if (count < 2) {
        return;
    }
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / count);
    // Deciphering runs the cycles backwards. sum starts where the last enciphering cycle left it
    // (rounds times the constant, wrapping modulo 2^32), words are undone from the last to the
    // first, and sum drops by the constant after each cycle.
    uint32_t sum = rounds * kDelta;
    uint32_t y = words[0];
    do {
        const uint32_t e = (sum >> 2) & 3;
        size_t p = count - 1;
        for (; p > 0; --p) {
            const uint32_t z = words[p - 1];
            y = words[p] -= mix(y, z, sum, p, e, key);
        }
        const uint32_t z = words[count - 1];
        y = words[0] -= mix(y, z, sum, p, e, key);
        sum -= kDelta;
    } while (--rounds != 0);
}

std::vector<uint32_t> wordsFromBytes(const std::string& bytes) {
    // Any 1 to 3 bytes past the last whole word are not read.
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = loadWord(bytes, 4 * i);
    }
    return words;
}

std::string bytesFromWords(const std::vector<uint32_t>& words) {
    std::string bytes;
    bytes.reserve(4 * words.size());
    for (const uint32_t word : words) {
        appendWord(bytes, word);
    }
    return bytes;
}

std::string seal(const std::string& text, const uint32_t key[4]) {
    std::string plain;
    appendWord(plain, kSealMagic);
    appendWord(plain, static_cast<uint32_t>(text.size()));
    plain += text;
    // A 5-byte text gives 8 + 5 = 13 bytes, so 3 zero bytes make 16, four words. An empty text
    // still leaves the 8-byte header, two words, so encipherWords always acts.
    plain.append((4 - plain.size() % 4) % 4, '\0');
    std::vector<uint32_t> words = wordsFromBytes(plain);
    encipherWords(words.data(), words.size(), key);
    return bytesFromWords(words);
}

ErrorValue unseal(const std::string& deciphered, std::string& text) {
    text.clear();
    if (deciphered.size() < kSealHeaderBytes) {
        return ErrorValue("%zu bytes are too short for a sealed resource", deciphered.size());
    }
    if (loadWord(deciphered, 0) != kSealMagic) {
        return ErrorValue("no sealed resource: wrong key or damaged data");
    }
    const size_t room = deciphered.size() - kSealHeaderBytes;
    const size_t length = loadWord(deciphered, 4);
    // The length must fit in the data and leave less than a word of padding. With 16 bytes, room
    // is 8, so only lengths 5 to 8 pass.
    if (length > room || room - length >= 4) {
        return ErrorValue("sealed text of %zu bytes does not match %zu bytes of data", length,
                          room);
    }
    for (size_t i = kSealHeaderBytes + length; i < deciphered.size(); ++i) {
        if (deciphered[i] != '\0') {
            return ErrorValue("the padding of the sealed text is not zero");
        }
    }
    text.assign(deciphered, kSealHeaderBytes, length);
    return ErrorValue();
}

}  // namespace ResourceCipher
