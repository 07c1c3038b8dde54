/*
 * Checks rotateKeyText, which shifts letters within their case and digits within 0-9 by start +
 * position * step and undoes that when its last argument is false. Also checks IncRot13KeyStore,
 * which holds scrambled text and hands out the plain text.
 */
#include "core/KeyStore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using OxelCryptography::IncRot13KeyStore;
using OxelCryptography::rotateKeyText;

// Worked example: in "a-b_c d" with start 2 and step 1, 'a' at position 0 moves by 2, 'b' at 2 by
// 4, 'c' at 4 by 6 and 'd' at 6 by 8. For "aaa" with step 0xFFFFFFFF, position 2 uses the wrapped
// 0xFFFFFFFE, which is 20 modulo 26, giving 'u'.
TEST(KeyStoreTest, RotationWithinCharacterClasses) {
    struct Case {
        const char* plain;
        uint32_t start;
        uint32_t step;
        const char* scrambled;
    } cases[] = {
        {"abc", 1, 0, "bcd"},
        {"zZ9", 1, 0, "aA0"},
        {"aaaa", 0, 1, "abcd"},
        {"a-b_c d", 2, 1, "c-f_i l"},  // others stay, but still count as positions
        {"09", 13, 13, "35"},
        {"A", 26 * 3 + 4, 0, "E"},
        // start + i * step wraps at 32 bits before the class modulo.
        {"aaa", 0, 0xFFFFFFFFu, "avu"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rotateKeyText(c.plain, c.start, c.step, true), c.scrambled) << c.plain;
        EXPECT_EQ(rotateKeyText(c.scrambled, c.start, c.step, false), c.plain) << c.plain;
    }
}

TEST(KeyStoreTest, TextIsUnscrambledOnceAndKept) {
    const std::string plain = "0x00112233445566778899aabbccddeeff";
    const std::string scrambled = rotateKeyText(plain, 5, 3, true);
    ASSERT_NE(scrambled, plain);
    const IncRot13KeyStore store(5, 3, scrambled.c_str(), static_cast<int32_t>(scrambled.size()));
    EXPECT_EQ(store.length(), 34);
    const char* first = store.text();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), plain);
    EXPECT_EQ(store.text(), first);
}

// A null text and a zero length both give a store of length 0 whose text() is null, so callers
// must check for null.
TEST(KeyStoreTest, AbsentOrEmptyTextGivesEmptyStore) {
    const IncRot13KeyStore absent(1, 1, nullptr, 5);
    const IncRot13KeyStore empty(1, 1, "abc", 0);
    for (const IncRot13KeyStore* store : {&absent, &empty}) {
        EXPECT_EQ(store->length(), 0);
        EXPECT_EQ(store->text(), nullptr);
    }
}

}  // namespace
