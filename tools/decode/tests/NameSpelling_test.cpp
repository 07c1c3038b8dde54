#include "NameSpelling.h"

#include <gtest/gtest.h>

namespace {

using KestruneDecode::Spelling;

// Which names a folder that ignores case may take for one: ASCII letters in
// either case are one; beyond ASCII any character may be any other (or i, k
// or s), since each driver and volume folds by its own table; a name of
// another length in characters is another name.
TEST(NameSpelling, NamesThatMayBeOne) {
    const struct {
        const char* a;
        const char* b;
        Spelling spelling;
    } cases[] = {
        {"a.tif", "a.tif", Spelling::Same},
        {"a.tif", "A.TIF", Spelling::Same},
        {"shot_S.tif", "SHOT_s.tif", Spelling::Same},
        {"a.tif", "b.tif", Spelling::Other},
        {"s.tif", "k.tif", Spelling::Other},
        {"a.tif", "a.tiff", Spelling::Other},
        {"a_1.tif", "a-1.tif", Spelling::Other},
        {"\xC3\xA9.tif", "\xC3\x89.tif", Spelling::Possibly},  // é, É
        {"\xC3\xA9.tif", "\xC3\xBC.tif", Spelling::Possibly},  // é, ü
        {"\xC3\xA9.tif", "\xC3\xA9.TIF", Spelling::Same},
        {"\xC5\xBF.tif", "S.tif", Spelling::Possibly},      // the long s
        {"\xE2\x84\xAA.tif", "k.tif", Spelling::Possibly},  // the Kelvin sign
        {"\xC4\xB1.tif", "I.tif", Spelling::Possibly},      // the dotless i
        {"\xC5\xBF.tif", "t.tif", Spelling::Other},
        {"\xF0\x9F\x98\x80.tif", "\xC3\xA9.tif", Spelling::Possibly},
        {"Stra\xC3\x9F"
         "e.tif",
         "Strasse.tif", Spelling::Other},              // ß is one character
        {"\xFF.tif", "\xFE.tif", Spelling::Possibly},  // bytes that are no UTF-8
        {"", "a", Spelling::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(KestruneDecode::compareSpellings(c.a, c.b), c.spelling);
        EXPECT_EQ(KestruneDecode::compareSpellings(c.b, c.a), c.spelling);
        if (c.spelling != Spelling::Other) {
            EXPECT_EQ(KestruneDecode::spellingKey(c.a), KestruneDecode::spellingKey(c.b));
        }
    }
}

}  // namespace
