#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ErrorValue.h"

// The cipher of the library's stored texts. It depends on nothing but the
// standard library and ErrorValue, so that the build's encipher tool links
// this very code.
namespace ResourceCipher {

// XXTEA (Corrected Block TEA) in place over `count` words; fewer than two
// words are left alone, since one word has no inverse under this cipher.
void encipherWords(uint32_t* words, size_t count, const uint32_t key[4]);
void decipherWords(uint32_t* words, size_t count, const uint32_t key[4]);

// Little-endian words of a byte string whose length is a multiple of 4, and back.
std::vector<uint32_t> wordsFromBytes(const std::string& bytes);
std::string bytesFromWords(const std::vector<uint32_t>& words);

// A sealed resource is one enciphered block holding a magic word, the length
// of the text, the text and zero padding to a whole word. The header lets the
// reader tell a wrong key or damaged data from a text.
constexpr uint32_t kSealMagic = 0x3152534Bu;  // "KSR1"
constexpr size_t kSealHeaderBytes = 8;

std::string seal(const std::string& text, const uint32_t key[4]);
// Checks the header of deciphered bytes and extracts the text; an error that
// says why when they are not a sealed resource.
ErrorValue unseal(const std::string& deciphered, std::string& text);

}  // namespace ResourceCipher
