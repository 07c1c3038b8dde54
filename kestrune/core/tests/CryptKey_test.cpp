/*
 * Checks how a CryptKey is filled from hex text and from a key store, and that every failure
 * leaves the key invalid with no words. Text of 32 hex digits, or 34 with a 0x prefix, gives four
 * 32-bit words of eight digits each, in order. A store answer of 18 bytes starting with 0y is
 * taken as raw bytes instead.
 */
#include "core/CryptKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kDigits[] = "0123456789abcdefFEDCBA9876543210";

// A store that answers a fixed text of a given length, NUL bytes included.
class FixedKeyStore : public OxelCryptography::KeyStore {
public:
    // Keeps only the pointer, so the text must outlive the store; the literals used here do.
    FixedKeyStore(const char* text, int32_t length) : text_(text), length_(length) {}
    int32_t length() const override { return length_; }
    const char* text() const override { return text_; }

private:
    const char* text_;
    int32_t length_;
};

TEST(CryptKeyTest, NewKeyIsInvalid) {
    const CryptKey key;
    EXPECT_FALSE(key.isValid());
    EXPECT_EQ(key.words(), nullptr);
}

TEST(CryptKeyTest, FromTextReadsFourWordsInOrder) {
    // The same digits with and without the 0x prefix must give the same words.
    for (const std::string& text : {std::string(kDigits), "0x" + std::string(kDigits)}) {
        CryptKey key;
        const ErrorValue result = key.fromText(text);
        ASSERT_FALSE(result.isError()) << result.getMsg();
        ASSERT_TRUE(key.isValid());
        EXPECT_EQ(key.words()[0], 0x01234567u);
        EXPECT_EQ(key.words()[1], 0x89abcdefu);
        EXPECT_EQ(key.words()[2], 0xFEDCBA98u);
        EXPECT_EQ(key.words()[3], 0x76543210u);
    }
}

TEST(CryptKeyTest, FromTextRejectsAndClears) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {std::string(kDigits) + "0", "incorrect key string size 33, must be 32 or 34"},
        {"12" + std::string(kDigits), "incorrect key string size 34, must be 32 or 34"},
        {"0x" + std::string(kDigits).substr(2), "incorrect key string size 32, must be 32 or 34"},
        {"", "incorrect key string size 0, must be 32 or 34"},
        {"0123456789abcdeg" + std::string(16, '0'),
         "incorrect key string: contains invalid number"},
        {"0x0123 567" + std::string(24, '0'), "incorrect key string: contains invalid number"},
    };
    // Only 32 characters, or 34 that start with 0x, pass the size check; 34 with another start,
    // and 0x followed by 30 digits, are refused on size.
    for (const Case& c : cases) {
        CryptKey key;
        // Starting from a valid key shows that a refusal also clears what was there.
        ASSERT_FALSE(key.fromText(kDigits).isError());
        const ErrorValue result = key.fromText(c.text);
        EXPECT_TRUE(result.isError()) << c.text;
        EXPECT_EQ(result.getMsg(), c.message) << c.text;
        EXPECT_FALSE(key.isValid()) << c.text;
        EXPECT_EQ(key.words(), nullptr) << c.text;
    }
}

TEST(CryptKeyTest, FromKeyStoreRawFormKeepsNulBytes) {
    const char raw[] = "0y\x01\x00\x00\x00\x00\x00\x00\x80\xff\xfe\x00\x01\x10\x20\x30\x40";
    // The length is passed apart from the text, so the zero bytes inside are kept instead of
    // ending the key.
    const FixedKeyStore store(raw, 18);
    CryptKey key;
    ASSERT_FALSE(key.fromKeyStore(store).isError());
    ASSERT_TRUE(key.isValid());
    EXPECT_EQ(key.words()[0], 0x00000001u);
    EXPECT_EQ(key.words()[1], 0x80000000u);
    EXPECT_EQ(key.words()[2], 0x0100FEFFu);
    EXPECT_EQ(key.words()[3], 0x40302010u);
}

TEST(CryptKeyTest, FromKeyStoreTextFormsAndMissingKey) {
    CryptKey hex;
    ASSERT_FALSE(hex.fromKeyStore(FixedKeyStore(kDigits, 32)).isError());
    EXPECT_EQ(hex.words()[3], 0x76543210u);

    // 18 characters without the raw prefix go through the text form.
    CryptKey shortText;
    EXPECT_EQ(shortText.fromKeyStore(FixedKeyStore("0x0123456789abcdef", 18)).getMsg(),
              "incorrect key string size 18, must be 32 or 34");

    CryptKey missing;
    ASSERT_FALSE(missing.fromText(kDigits).isError());
    // A null text with length 0 is reported as a missing key and clears the key filled just
    // before.
    const ErrorValue result = missing.fromKeyStore(FixedKeyStore(nullptr, 0));
    EXPECT_EQ(result.getMsg(), "missing key");
    EXPECT_FALSE(missing.isValid());
}

}  // namespace
