/*
 * Tests parseMediaDescriptions, which reads a compressed-attributes XML text and an
 * uncompressed-attributes XML text into a MediaDescription. Good texts come from
 * amt_test::describe for named export rows. Failure cases edit those texts by string replacement
 * and check the kBadDescription text, which names the text at fault and is capped at
 * kMaxStatusText. Coverage spans every export row, audio, timecode and tape-name options, the
 * drop-frame flag, refused values and missing texts. It also covers size, depth and attribute
 * limits that apply before the XML parser runs.
 */
#include "amt-toolkit/MediaDescription.h"

#include <gtest/gtest.h>

#include <cstring>

#include "amt-toolkit/tests/support/ExportRows.h"

namespace {

using amt::Compression;
using amt::FieldOrder;
using amt::MediaDescription;
using amt::ToolkitStatus;
using amt_test::DescriptionOptions;
using amt_test::ExportRow;

// The pair is used as describe returns it: first is the compressed text, second the uncompressed
// one.
ToolkitStatus parse(const std::pair<std::string, std::string>& texts,
                    MediaDescription& description) {
    return amt::parseMediaDescriptions(texts.first.c_str(), texts.second.c_str(), description);
}

struct NamedRate {
    const char* name;
    int numerator;
    int denominator;
};

// Frame-rate names as the export rows write them, each mapped to an exact rational; the fractional
// rates use 1001 as the denominator.
const NamedRate kRates[] = {{"23.976", 24000, 1001}, {"24", 24, 1}, {"25", 25, 1},
                            {"29.97", 30000, 1001},  {"50", 50, 1}, {"59.94", 60000, 1001}};

TEST(MediaDescriptionTest, EveryExportRowIsRead) {
    for (const ExportRow& row : amt_test::exportRows()) {
        SCOPED_TRACE(row.name);
        MediaDescription description;
        ASSERT_TRUE(parse(amt_test::describe(row), description).ok());
        EXPECT_EQ(description.signalStandard, row.signalStandard);
        EXPECT_EQ(description.width, row.width);
        EXPECT_EQ(description.height, row.height);
        EXPECT_EQ(description.interlaced, row.interlaced);
        // Interlaced rows are bottom field first only at 480 lines and top field first otherwise.
        const FieldOrder fieldOrder = !row.interlaced     ? FieldOrder::Progressive
                                      : row.height == 480 ? FieldOrder::BottomFirst
                                                          : FieldOrder::TopFirst;
        EXPECT_EQ(description.fieldOrder, fieldOrder);
        const NamedRate* rate = nullptr;
        for (const NamedRate& candidate : kRates) {
            // Keeps the last match; the names are distinct, so at most one row of the table
            // matches.
            rate = strcmp(candidate.name, row.framesPerSecond) == 0 ? &candidate : rate;
        }
        ASSERT_NE(rate, nullptr);
        EXPECT_EQ(description.frameRate.numerator, rate->numerator);
        EXPECT_EQ(description.frameRate.denominator, rate->denominator);
        const std::string family = row.compressionFamily;
        // Maps the row's compression family to the enum; any family not named first is expected to
        // read as DVCPRO 50.
        const Compression compression = family == "HD::DNxHD"    ? Compression::DNxHD
                                        : family == "DV"         ? Compression::DV
                                        : family == "DVCPRO::25" ? Compression::DVCPRO25
                                                                 : Compression::DVCPRO50;
        EXPECT_EQ(description.compression, compression);
        EXPECT_EQ(description.dnxhdClass, row.dnxhdClass);
        EXPECT_EQ(description.componentBits, amt_test::sampleBits(row));
        // Only rows below 600 lines, that is 576 and 480, are expected to carry pad lines.
        EXPECT_EQ(description.padded, row.height < 600);
        // The sample as handed over: 8,294,400 / 4,147,200 bytes at 1080 lines,
        // 852,480 at 576 and 711,360 at 480 with their pad lines.
        const size_t pad = row.height == 576 ? 23040 : (row.height == 480 ? 20160 : 0);
        // The size is width times height times 2 bytes at 8 bits or 4 at 10 bits, plus the pad. At
        // 576 lines that is 829,440 + 23,040 = 852,480.
        EXPECT_EQ(description.videoSampleBytes(),
                  pad + size_t(row.width * row.height * (row.componentBits == 10 ? 4 : 2)));
        // Default options give timecode 01:00:00:00, no audio tracks and no tape name.
        EXPECT_EQ(description.timecode, "01:00:00:00");
        EXPECT_EQ(description.audioTracks, 0);
        EXPECT_FALSE(description.hasTapeName);
    }
}

TEST(MediaDescriptionTest, AudioTimecodeAndTapeName) {
    // A null timecode keeps the default 01:00:00:00, and an empty tape name still counts as
    // present. Escaped entities in a name come back as plain characters, while other bytes and
    // leading, trailing or doubled spaces survive.
    struct Case {
        const char* row;
        DescriptionOptions options;
        const char* timecode;
        bool hasTapeName;
        const char* tapeName;
    } cases[] = {
        {"1080i/50 DNxHD 185x", {2, 24, 48000, "10:59:59:24", "A001"}, "10:59:59:24", true, "A001"},
        {"1080i/59.94 DNxHD 220", {16, 16, 48000, "01:00:00;00", ""}, "01:00:00;00", true, ""},
        {"576i/25 DV",
         {1, 16, 48000, nullptr, "Tape &amp; \xE9t\xE9 &lt;2&gt;"},
         "01:00:00:00",
         true,
         "Tape & \xE9t\xE9 <2>"},
        {"480i/29.97 DV",
         {0, 16, 48000, "00:10:00:29", "  two  spaces "},
         "00:10:00:29",
         true,
         "  two  spaces "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        MediaDescription description;
        const ToolkitStatus status =
            parse(amt_test::describe(amt_test::exportRow(c.row), c.options), description);
        ASSERT_TRUE(status.ok()) << status.text();
        EXPECT_EQ(description.audioTracks, c.options.audioTracks);
        EXPECT_EQ(description.audioBits, c.options.audioBits);
        // Bytes per audio sample is bits divided by 8: 2 at 16 bits and 3 at 24.
        EXPECT_EQ(description.audioBytesPerSample(), c.options.audioBits / 8);
        EXPECT_EQ(description.audioRate, 48000);
        EXPECT_EQ(description.timecode, c.timecode);
        EXPECT_EQ(description.hasTapeName, c.hasTapeName);
        EXPECT_EQ(description.tapeName, c.tapeName);
    }
}

TEST(MediaDescriptionTest, DropFrameFlagMarksTheTimecode) {
    auto texts = amt_test::describe(amt_test::exportRow("480i/29.97 DV"));
    // kAVXFalse is 9 characters and is replaced whole. With the flag set at 29.97, the last
    // timecode separator becomes a semicolon.
    texts.first.replace(texts.first.find("kAVXFalse"), 9, "kAVXTrue");
    MediaDescription description;
    ASSERT_TRUE(parse(texts, description).ok());
    EXPECT_EQ(description.timecode, "01:00:00;00");
}

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Finding nothing at all fails the test, which catches a case whose from-text no longer
    // occurs.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no '" << from << "' in the text";
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // rewritten again.
    for (; at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(MediaDescriptionTest, RefusedDescriptions) {
    // Which of the two texts a case edits.
    enum Text { kCompressed, kUncompressed, kBoth };
    // Every kBoth case expects the compressed text's message, so the compressed text is checked
    // first. The cases also show that the compressed text stores a 1080i field's height of 540,
    // while the uncompressed text stores the full 1080.
    struct Case {
        const char* row;
        Text text;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {"1080i/50 DNxHD 185x", kBoth, "SS_274M_I", "SS_1035M_I",
         "compressed XML: unknown signalStandard 'SS_1035M_I'"},
        {"1080i/50 DNxHD 185x", kBoth, "48000", "44100",
         "compressed XML: audio at 44100 Hz, only 48000"},
        {"1080i/50 DNxHD 185x", kCompressed, "<dnxhdComponentBits>10", "<dnxhdComponentBits>12",
         "compressed XML: unknown dnxhdComponentBits '12'"},
        {"1080i/50 DNxHD 185x", kBoth, "<audioBits>24", "<audioBits>12",
         "compressed XML: audio of 12 bits, only 16 or 24"},
        {"1080i/50 DNxHD 185x", kBoth, "<audioTracks>2", "<audioTracks>17",
         "compressed XML: 17 audio tracks, at most 16"},
        {"1080i/50 DNxHD 185x", kCompressed, "\t<framesPerSecond>25</framesPerSecond>\n", "",
         "compressed XML: missing framesPerSecond"},
        {"1080i/50 DNxHD 185x", kCompressed, "<dnxhdMbitsPerSecond>220", "<dnxhdMbitsPerSecond>2k",
         "compressed XML: unknown dnxhdMbitsPerSecond '2k'"},
        {"1080i/50 DNxHD 185x", kCompressed, "AmtMediaAttributes>", "MediaAttributes>",
         "compressed XML: root is not AmtMediaAttributes"},
        {"1080i/50 DNxHD 185x", kCompressed, "<mediaFormat>Compressed", "<mediaFormat>Uncompressed",
         "compressed XML: unknown mediaFormat 'Uncompressed'"},
        {"1080i/50 DNxHD 185x", kCompressed, "HD::DNxHD", "HD::Other",
         "compressed XML: unknown compressionType 'Media::HD::Other'"},
        {"576i/25 DV", kCompressed, "Media::DV", "DV",
         "compressed XML: unknown compressionType 'DV'"},
        {"576i/25 DV", kCompressed, "::DV<", "::HD::DNxHD<",
         "compressed XML: DNxHD needs 1080 or 720 lines"},
        {"720p/50 DNxHD 175", kCompressed, "::HD::DNxHD<", "::DVCPRO::50<",
         "compressed XML: DVCPRO::50 needs 625 or 525 lines"},
        {"1080i/50 DNxHD 185x", kCompressed, "<storedHeight>540", "<storedHeight>1080",
         "compressed XML: stored size 1920x1080, expected 1920x540"},
        {"1080i/50 DNxHD 185x", kCompressed, "01:00:00:00", "24:00:00:00",
         "compressed XML: unknown timecode '24:00:00:00'"},
        {"1080i/50 DNxHD 185x", kCompressed, "01:00:00:00", "01:00:00:25",
         "compressed XML: unknown timecode '01:00:00:25'"},
        {"1080i/50 DNxHD 185x", kCompressed, "01:00:00:00", "1:00:00:00",
         "compressed XML: unknown timecode '1:00:00:00'"},
        {"1080i/50 DNxHD 185x", kCompressed, "kAVXFalse", "kAVXTrue",
         "compressed XML: drop frame timecode at 25 frames per second"},
        {"1080i/50 DNxHD 185x", kCompressed, "kAVXFalse", "no",
         "compressed XML: unknown dropFrame 'no'"},
        {"1080i/50 DNxHD 185x", kUncompressed, "SS_274M_I", "SS_274M_P",
         "uncompressed XML: SS_274M_P differs from SS_274M_I"},
        {"1080i/50 DNxHD 185x", kUncompressed, "CT_USHORT_10_6", "CT_UCHAR",
         "uncompressed XML: 8-bit samples for 10-bit media"},
        {"576i/25 DV", kUncompressed, "CT_UCHAR", "CT_USHORT_10_6",
         "uncompressed XML: 10-bit samples for 8-bit media"},
        {"1080i/50 DNxHD 185x", kUncompressed, "CT_USHORT_10_6", "CT_FLOAT",
         "uncompressed XML: unknown componentDataFormat 'CT_FLOAT'"},
        {"1080i/50 DNxHD 185x", kUncompressed, "BFO_Merged_F1_First", "BFO_Progressive",
         "uncompressed XML: BFO_Progressive for SS_274M_I"},
        {"720p/50 DNxHD 175", kUncompressed, "BFO_Progressive", "BFO_Merged_F1_First",
         "uncompressed XML: BFO_Merged_F1_First for SS_296M_P"},
        {"1080i/50 DNxHD 185x", kUncompressed, "CRT_VideoRange", "CRT_FullRange",
         "uncompressed XML: unknown crtRange 'CRT_FullRange'"},
        {"1080i/50 DNxHD 185x", kUncompressed, "CCO_CbYCrY_NoA", "CCO_YCbYCr_NoA",
         "uncompressed XML: unknown colorComponentOrder 'CCO_YCbYCr_NoA'"},
        {"1080i/50 DNxHD 185x", kUncompressed, "BLO_Top_Bot", "BLO_Bot_Top",
         "uncompressed XML: unknown bufferLineOrientation 'BLO_Bot_Top'"},
        {"1080i/50 DNxHD 185x", kUncompressed, "RGT_SignalStandard", "RGT_Other",
         "uncompressed XML: unknown rasterGeometry 'RGT_Other'"},
        {"1080i/50 DNxHD 185x", kUncompressed, "<framesPerSecond>25", "<framesPerSecond>50",
         "uncompressed XML: framesPerSecond 50 differs from 25"},
        {"1080i/50 DNxHD 185x", kUncompressed, "<storedHeight>1080", "<storedHeight>540",
         "uncompressed XML: stored size 1920x540, expected 1920x1080"},
        {"1080i/50 DNxHD 185x", kUncompressed, "<audioTracks>2", "<audioTracks>1",
         "uncompressed XML: audio differs from the compressed text"},
        {"1080i/50 DNxHD 185x", kUncompressed, "<mediaFormat>Uncompressed",
         "<mediaFormat>Compressed", "uncompressed XML: unknown mediaFormat 'Compressed'"},
        {"1080i/50 DNxHD 185x", kUncompressed, "</AmtMediaAttributes>", "</AmtMedia",
         "uncompressed XML: not XML ("},
        {"1080i/50 DNxHD 185x", kCompressed, "SS_274M_I",
         "SS_274M_I_with_a_name_far_longer_than_any_field_of_the_channel_can_hold",
         "compressed XML: unknown signalStandard 'SS_274M_I_with_a_name_f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + ": " + c.from + " -> " + c.to);
        DescriptionOptions options;
        // Two tracks at 24 bits put '<audioTracks>2' and '<audioBits>24' in the texts for the
        // cases that edit them.
        options.audioTracks = 2;
        options.audioBits = 24;
        auto texts = amt_test::describe(amt_test::exportRow(c.row), options);
        if (c.text != kUncompressed) {
            texts.first = replaced(texts.first, c.from, c.to);
        }
        if (c.text != kCompressed) {
            texts.second = replaced(texts.second, c.from, c.to);
        }
        MediaDescription description;
        const ToolkitStatus status = parse(texts, description);
        EXPECT_EQ(status.code(), amt::kBadDescription);
        // Every text is cut to kMaxStatusText, however long the offending value is.
        EXPECT_LE(status.text().size(), amt::kMaxStatusText);
        // The expected text is always checked as a prefix. It is compared in full only when it has
        // no parser detail in parentheses and fits the cap; the last case's long name does not
        // fit.
        EXPECT_EQ(status.text().substr(0, strlen(c.expected)), c.expected);
        if (strchr(c.expected, '(') == nullptr && strlen(c.expected) <= amt::kMaxStatusText) {
            EXPECT_EQ(status.text(), c.expected);
        }
    }
}

TEST(MediaDescriptionTest, MissingTexts) {
    const auto texts = amt_test::describe(amt_test::exportRow("576i/25 DV"));
    MediaDescription description;
    // A null pointer for either text is refused and names which text is missing.
    EXPECT_EQ(amt::parseMediaDescriptions(nullptr, texts.second.c_str(), description).text(),
              "compressed XML: no text");
    EXPECT_EQ(amt::parseMediaDescriptions(texts.first.c_str(), nullptr, description).text(),
              "uncompressed XML: no text");
    // An empty text is refused as well; only its code is checked.
    EXPECT_EQ(amt::parseMediaDescriptions("", texts.second.c_str(), description).code(),
              amt::kBadDescription);
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    // Reserved once because some cases reach megabytes: 500,000 copies of a 5-byte attribute is
    // 2.5 million bytes.
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Shapes that would overflow the parser's stack or keep it busy for minutes
// are refused before it sees them; shapes that only look alike are read.
TEST(MediaDescriptionTest, HostileShapesAreRefusedBeforeParsing) {
    const auto texts = amt_test::describe(amt_test::exportRow("576i/25 DV"));
    const std::string& good = texts.first;
    // Offset just past the root element's name, where inRoot inserts attributes.
    const size_t rootEnd = good.find("<AmtMediaAttributes") + strlen("<AmtMediaAttributes");
    const auto inRoot = [&](const std::string& inner) {
        return good.substr(0, rootEnd) + inner + good.substr(rootEnd);
    };
    const auto inBody = [&](const std::string& inner) {
        // Just past the root's closing '>', where inBody inserts child content.
        const size_t body = good.find('>', rootEnd) + 1;
        return good.substr(0, body) + inner + good.substr(body);
    };
    // The limits are 65,536 bytes, 32 levels of nesting and 64 attributes per element. 50,000
    // '<a>' is 150,000 bytes and fails on size, while 20,000 is 60,000 bytes and so reaches the
    // depth check. 33 levels is the root plus 32 inserted elements, and 31 levels is the root plus
    // 30.
    struct Case {
        const char* what;
        std::string compressed;
        const char* expected;  // null: read as the good text
    } cases[] = {
        {"50,000 levels", repeated("<a>", 50000), "compressed XML: longer than 65536 bytes"},
        {"20,000 levels", repeated("<a>", 20000), "compressed XML: nested deeper than 32 elements"},
        {"33 levels", inBody(repeated("<a>", 32) + repeated("</a>", 32)),
         "compressed XML: nested deeper than 32 elements"},
        {"many attributes", "<AmtMediaAttributes" + repeated(" a=''", 5000) + "/>",
         "compressed XML: an element with more than 64 attributes"},
        {"500,000 attributes", "<AmtMediaAttributes" + repeated(" a=''", 500000) + "/>",
         "compressed XML: longer than 65536 bytes"},
        {"65 attributes", inRoot(repeated(" a=\"1\"", 65)),
         "compressed XML: an element with more than 64 attributes"},
        {"31 levels", inBody(repeated("<a>", 30) + repeated("</a>", 30)), nullptr},
        {"64 attributes", inRoot(repeated(" a=\"1\"", 64)), "compressed XML: not XML"},
        {"tags in a comment", inBody("<!--" + repeated("<a>", 100) + "-->"), nullptr},
        {"tags in CDATA", inBody("<b><![CDATA[" + repeated("<a>", 100) + "]]></b>"), nullptr},
        {"tags in a value", inRoot(" a='" + repeated("<a>", 100) + "'"), nullptr},
        {"empty elements", inBody(repeated("<a/>", 100)), nullptr},
    };
    // The 64-attribute case passes the limit check, but its attributes all share one name, which
    // XML does not allow, so the parser refuses it. Markup inside comments, CDATA and attribute
    // values must not count as nesting, and neither must empty elements.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaDescription description;
        const ToolkitStatus status =
            amt::parseMediaDescriptions(c.compressed.c_str(), texts.second.c_str(), description);
        if (c.expected == nullptr) {
            EXPECT_TRUE(status.ok()) << status.text();
            continue;
        }
        EXPECT_EQ(status.code(), amt::kBadDescription);
        EXPECT_EQ(status.text().substr(0, strlen(c.expected)), c.expected);
        // The same shape in the uncompressed slot must give the same message with 'un' in front,
        // so both texts pass the same checks before parsing.
        const std::string asUncompressed =
            amt::parseMediaDescriptions(good.c_str(), c.compressed.c_str(), description).text();
        EXPECT_EQ(asUncompressed.substr(0, strlen(c.expected) + 2), std::string("un") + c.expected);
    }
}

}  // namespace
