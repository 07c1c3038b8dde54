/*
 * Checks the defaults of an ImageMetaData record and its keycode and timecode parts, what copying
 * and reset() keep or clear, how FrameTimecode::normalize carries and wraps its fields, and what
 * the shared film stock table holds. The tests only read public fields and call the record's own
 * methods, so each expectation pins down a default or a rule that a change must keep.
 */
#include "core/ImageMetaData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(ImageMetaDataTest, DefaultRecord) {
    const ImageMetaData record;
    for (const std::string* text :
         {&record.sourceNodeType, &record.sourceNodeName, &record.sourcePortName, &record.inputName,
          &record.text5, &record.text9, &record.text13}) {
        EXPECT_EQ(*text, "");
    }
    const FrameTimecode& tc = record.timecode;
    EXPECT_EQ(std::vector<int>({tc.hours, tc.minutes, tc.seconds, tc.frames, tc.rateCode}),
              std::vector<int>({0, 0, 0, 0, 0}));
    EXPECT_TRUE(tc.valid);
    const keycode& key = record.keyCode;
    EXPECT_EQ(key.manufacturerCode, 255);
    EXPECT_EQ(key.filmTypeCode, 255);
    EXPECT_STREQ(key.stockCode, "??");
    EXPECT_EQ(std::vector<int>({key.prefix, key.count, key.perfOffset, key.perfsPerFoot,
                                key.auxValue, key.flag}),
              std::vector<int>({0, 0, 0, 64, 0, 0}));
    EXPECT_EQ(std::vector<int>({record.aux1, record.aux2, record.aux3, record.aux4, record.aux5,
                                record.aux6, record.aux7, record.aux8}),
              std::vector<int>({0, 0, 0, 255, 0, 0, 0, 0}));
}

TEST(ImageMetaDataTest, CopyAndReset) {
    // The first, third and fourth constructor arguments are read back later as sourceNodeType,
    // sourcePortName and inputName.
    ImageMetaData source("NodeImgIn", "input", "out", "clip");
    source.text7 = "seven";
    source.timecode.frames = 30;
    source.timecode.rateCode = 1;
    source.timecode.valid = false;
    source.aux2 = 2;
    source.aux8 = 8;
    source.keyCode.manufacturerCode = 2;
    strcpy(source.keyCode.stockCode, "KL");
    source.keyCode.perfsPerFoot = 16;
    source.keyCode.flag = true;

    const ImageMetaData copy(source);
    EXPECT_EQ(copy.sourceNodeType, "NodeImgIn");
    EXPECT_EQ(copy.inputName, "clip");
    EXPECT_EQ(copy.text7, "seven");
    EXPECT_EQ(copy.timecode.frames, 30);
    EXPECT_FALSE(copy.timecode.valid);
    EXPECT_EQ(copy.aux2, 2);
    EXPECT_EQ(copy.aux8, 8);
    EXPECT_EQ(copy.keyCode.manufacturerCode, 2);
    EXPECT_STREQ(copy.keyCode.stockCode, "KL");

    // reset() returns texts, timecode, aux values and the keycode's codes to their defaults, but
    // it keeps sourcePortName and the keycode's perfsPerFoot and flag, so it does not rebuild a
    // fully default record.
    source.reset();
    EXPECT_EQ(source.sourcePortName, "out");
    EXPECT_EQ(source.text7, "");
    EXPECT_EQ(source.timecode.frames, 0);
    EXPECT_TRUE(source.timecode.valid);
    EXPECT_EQ(source.aux2, 0);
    EXPECT_EQ(source.aux4, 255);
    EXPECT_STREQ(source.keyCode.stockCode, "??");
    EXPECT_EQ(source.keyCode.manufacturerCode, 255);
    EXPECT_EQ(source.keyCode.perfsPerFoot, 16);
    EXPECT_TRUE(source.keyCode.flag);

    // Self-assignment of a keycode must leave its stock text intact.
    keycode& self = source.keyCode;
    self = self;
    EXPECT_STREQ(self.stockCode, "??");
}

// The expected values imply 24 frames per second for rate code 1, 25 for code 2 and 30 for code 3.
// For example, 0:0:0:-30 at code 1 borrows two seconds (-48 + 18) to give 23:59:58:18, and hours
// wrap modulo 24, so 49 becomes 1. A rate code without a frame rate (0 or 7) still carries seconds
// into minutes but leaves frames untouched, even negative ones.
TEST(ImageMetaDataTest, NormalizeCarriesAndWraps) {
    const struct {
        FrameTimecode in;
        std::vector<int> expected;  // hours, minutes, seconds, frames
    } cases[] = {
        {{23, 59, 59, 25, 1}, {0, 0, 0, 1}},
        {{0, 0, 0, -30, 1}, {23, 59, 58, 18}},
        {{0, 0, 59, 50, 2}, {0, 1, 1, 0}},
        {{0, 0, 0, -1, 3}, {23, 59, 59, 29}},
        {{49, 0, 0, 0, 3}, {1, 0, 0, 0}},
        // no rate: the frames stay as they are
        {{0, 0, 61, 30, 0}, {0, 1, 1, 30}},
        {{0, 0, 0, -5, 7}, {0, 0, 0, -5}},
    };
    for (const auto& c : cases) {
        FrameTimecode tc = c.in;
        EXPECT_TRUE(tc.normalize());
        EXPECT_TRUE(tc.valid);
        EXPECT_EQ(std::vector<int>({tc.hours, tc.minutes, tc.seconds, tc.frames}), c.expected)
            << c.in.hours << ":" << c.in.minutes << ":" << c.in.seconds << ":" << c.in.frames
            << " rate " << c.in.rateCode;
    }
}

// The loop of throwaway keycodes checks that building keycodes again and again adds no rows. The
// table keeps 79 rows keyed by manufacturer and film type, and a stock code such as "KL" may
// appear under two keys.
TEST(ImageMetaDataTest, FilmStockTableIsFilledOnce) {
    for (int i = 0; i < 5; ++i) {
        const keycode key;
    }
    const FilmStockTable& table = filmStockTable();
    EXPECT_EQ(table.size(), 79u);
    std::map<std::string, int> stockCodes;
    std::map<int, int> manufacturers;
    for (const auto& row : table) {
        ++stockCodes[row.second.first];
        ++manufacturers[row.first.first];
    }
    EXPECT_EQ(stockCodes["KL"], 2);
    EXPECT_EQ(manufacturers, (std::map<int, int>{{0, 3}, {1, 4}, {2, 42}, {3, 30}}));
    const struct {
        int manufacturer;
        int filmType;
        const char* stock;
        const char* description;
    } rows[] = {
        {0, 0, "--", "Unknown Filmtype"},
        {1, 84, "AS", "Agfa XTS 400"},
        {2, 34, "KD", "Kodak 5234, 7234 (B&W Intermed)"},
        {2, 97, "KC", "Kodak 5297, 7297 (ECN 250D ("},
        {3, 92, "FN", "Fuji 8592, 8692 (REALA 500D)"},
    };
    for (const auto& row : rows) {
        const auto found = table.find({row.manufacturer, row.filmType});
        ASSERT_NE(found, table.end());
        EXPECT_EQ(found->second.first, row.stock);
        EXPECT_EQ(found->second.second, row.description);
    }
}

}  // namespace
