/*
 * Checks how ZMlut<T> reads and writes lookup tables in several forms: indexed text, plain value
 * lists, little-endian binary, Look XML files with a ToneMapLut element, and XML lut files.
 * Reading is tested both from memory (readFromString, readFromStream, readFromBytes, readFileData)
 * and from disk (readFile, readFileFromDisk, writeFile, writeToStream). Most tests are tables of
 * cases. Each compares the exact message of the returned ErrorValue, empty on success, with the
 * depth and entries left afterwards. Auto-adjusting lets the data set the channel count and depth;
 * without it the table keeps its shape and the data must fit. Files on disk live in a TempFolder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZMlut.h"
#include "core/tests/AnswerWithin.h"
#include "core/tests/TempFiles.h"
#include "core/tests/ThrownMessage.h"

namespace {

using Lut16 = ZMlut<unsigned short>;
using kestrune_test::TempFolder;

// Copies depth entries of channel c, so whole channels compare as vectors.
std::vector<unsigned short> entries(const Lut16& lut, uint32_t c) {
    return std::vector<unsigned short>(lut.channel(c), lut.channel(c) + lut.depth());
}

// "i i+1 i+2 i+3\n" for i = 0 .. count-1.
std::string indexedText(uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        text += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) +
                " " + std::to_string(i + 3) + "\n";
    }
    return text;
}

// readFileData returns every failure; a throw fails the test.
ErrorValue readData(Lut16& lut, const std::string& data, const std::string& name, int32_t mode,
                    bool autoAdjust) {
    // Passes the string's bytes and length, so embedded zero bytes and data without a terminator
    // reach the reader as they are.
    return lut.readFileData(data.data(), data.size(), name, mode, autoAdjust);
}

TEST(ZMlutFilesTest, IndexedTextCases) {
    struct Case {
        uint32_t channels;
        uint32_t depth;
        std::string text;
        const char* message;  // "" for success
        uint32_t depthAfter;
    } cases[] = {
        {3, 65536, indexedText(4096), "", 4096},
        {3, 8, "# comment\n\n \t \n\t3 1 1 1\r\n2 2 2 2\r\n  1 3 3 3 9 9\n", "", 3},
        {3, 8, "5 1 1 1\n5 2 2 2\n", "Index 5 specified twice.", 8},
        {3, 8, "8 1 1 1\n", "Index 8 out of range.", 8},
        {3, 8, "4294967296 1 1 1\n", "Index 4294967296 out of range.", 8},
        {3, 8, "1 1 1\n", "Incorrect number of channels.", 8},
        {4, 8, "1 1 1 1\n", "Incorrect number of channels.", 8},
        {1, 8, "7\n", "Incorrect number of channels 1.", 8},
        {1, 8, "x 7\n", "Incorrect number of channels 1.", 8},
        {2, 8, "0 1 2\n", "Internal error: no default format for this datatype.", 8},
        {3, 8, "0 1 2 3\n" + std::string(2048, ' ') + "\n",
         "Line 2 is longer than 2047 characters.", 8},
        // Reading ends once depth entries are stored: the broken line is not read.
        {1, 2, "0 1\n1 2\nbroken\n", "", 2},
        {1, 2, "", "", 0},
    };
    // The 4096-line case lowers depth from 65536 to 4096. In the second case, comment, blank and
    // whitespace-only lines are skipped, CR LF endings are accepted, tokens past three channels
    // are ignored, and three entry lines leave depth 3. Each failure leaves depth at 8. An index
    // must lie in 0 .. depth-1 and is not wrapped, so 4294967296 is refused. Two channels have no
    // text format for this entry type. Text with no entry lines succeeds with depth 0.
    for (const Case& c : cases) {
        Lut16 lut(c.channels, c.depth);
        // The second argument selects binary and the third indexed text.
        const ErrorValue result = lut.readFromString(c.text, false, true);
        EXPECT_EQ(result.isError(), *c.message != '\0') << c.text.substr(0, 40);
        EXPECT_EQ(result.getMsg(), c.message) << c.text.substr(0, 40);
        EXPECT_EQ(lut.depth(), c.depthAfter) << c.text.substr(0, 40);
    }
}

TEST(ZMlutFilesTest, IndexedTextStoresEveryChannel) {
    const std::string text = "# any order\n2 7 8 9\n0 1 2 3\n1 4 5 6\n";
    Lut16 fromString(3, 8);
    // Lines come in any order and each index picks the entry, so channel 0 gets 1, 4, 7 from
    // indices 0, 1, 2. The string reader and the stream reader must agree.
    ASSERT_FALSE(fromString.readFromString(text, false, true).isError());
    std::istringstream stream(text);
    Lut16 fromStream(3, 8);
    ASSERT_FALSE(fromStream.readFromStream(stream, false, true).isError());
    for (const Lut16* lut : {&fromString, &fromStream}) {
        EXPECT_EQ(entries(*lut, 0), (std::vector<unsigned short>{1, 4, 7}));
        EXPECT_EQ(entries(*lut, 2), (std::vector<unsigned short>{3, 6, 9}));
    }
}

TEST(ZMlutFilesTest, WideEntriesAreStoredAtTheirWidth) {
    // An 8-byte store would clear the entry read before it and overrun the last one.
    ZMlut<unsigned long> wide(4, 2);
    const std::string text = "1 5 6 7 8\n0 4294967295 4294967295 4294967295 4294967295\n";
    // Index 1 comes first, so entry 1 is stored before entry 0, and each later store lands beside
    // an already stored value.
    ASSERT_FALSE(wide.readFromBytes(text.data(), text.size(), false, true).isError());
    EXPECT_EQ(wide.channel(0)[0], 4294967295u);
    EXPECT_EQ(wide.channel(0)[1], 5u);
    EXPECT_EQ(wide.channel(3)[0], 4294967295u);
    EXPECT_EQ(wide.channel(3)[1], 8u);

    ZMlut<float> real(1, 2);
    const std::string reals = "1 -2.5\n0 0.25\n";
    // Real values keep their sign and fraction.
    ASSERT_FALSE(real.readFromBytes(reals.data(), reals.size(), false, true).isError());
    EXPECT_EQ(real.channel(0)[0], 0.25f);
    EXPECT_EQ(real.channel(0)[1], -2.5f);
}

// The message of reading `text` into a table of `channels` x 8 entries of
// type T ("" on success).
template <typename T>
std::string readAs(uint32_t channels, const std::string& text, bool indexed) {
    // Indexed text gets depth 8. A value list gets depth 1, so it takes one value per channel.
    ZMlut<T> lut(channels, indexed ? 8 : 1);
    // The third argument selects binary and the fourth indexed text.
    return lut.readFromBytes(text.data(), text.size(), false, indexed).getMsg();
}

TEST(ZMlutFilesTest, ValuesOutsideTheEntryTypeAreRefused) {
    const char* u16 = " is outside 0 .. 65535.";
    struct Case {
        std::string message;
        std::string expected;
    } cases[] = {
        // Indexed text: the line and the token are named.
        {readAs<unsigned short>(3, "0 -5 1 1\n", true), "Line 1: value \"-5\"" + std::string(u16)},
        {readAs<unsigned short>(3, "0 1 1 1\n\n1 2 70000 2\n", true),
         "Line 3: value \"70000\"" + std::string(u16)},
        {readAs<unsigned short>(3, "0 1 2 3abc\n", true),
         "Line 1: value \"3abc\" is not a number."},
        {readAs<unsigned short>(3, "0-1 2 3 4\n", true), "Line 1: index \"0-1\" is not a number."},
        {readAs<unsigned short>(1, "-1 5\n", true), "Line 1: index \"-1\" is outside 0 .. 7."},
        {readAs<unsigned long>(1, "0 4294967296\n", true),
         "Line 1: value \"4294967296\" is outside 0 .. 4294967295."},
        {readAs<unsigned long>(1, "0 4294967295\n", true), ""},
        {readAs<float>(1, "0 nan\n", true), "Line 1: value \"nan\" is not a finite number."},
        {readAs<float>(3, "0 1 -inf 2\n", true), "Line 1: value \"-inf\" is not a finite number."},
        {readAs<float>(1, "0 1e999\n", true), "Line 1: value \"1e999\" is not a finite number."},
        {readAs<float>(1, "0 -1.5e3\n", true), ""},
        // Value lists: the documented text, then the line and the token.
        {readAs<unsigned short>(3, "1 -1 3", false),
         "invalid value for color 1 , index 0\n  - Line 1: value \"-1\"" + std::string(u16)},
        {readAs<unsigned short>(3, "1\n2\n65536", false),
         "invalid value for color 2 , index 0\n  - Line 3: value \"65536\"" + std::string(u16)},
        {readAs<unsigned short>(3, "1 2x 3", false),
         "invalid value for color 1 , index 0\n  - Line 1: value \"2x\" is not a number."},
        {readAs<float>(1, "inf", false),
         "invalid value for color 0 , index 0\n  - Line 1: value \"inf\" is not a finite number."},
        {readAs<unsigned short>(3, "+1 0 65535", false), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message, c.expected);
    }

    // Binary float entries must be finite as well.
    ZMlut<float> real(1, 2);
    // Binary form: 8 bytes are two 4-byte floats, and the second is the one refused, as entry 1.
    EXPECT_EQ(real.readFromBytes("\x00\x00\xc0\x3f\x00\x00\xc0\x7f", 8, true, false).getMsg(),
              "Entry 1 of channel 0 is not a finite number.");
}

TEST(ZMlutFilesTest, PlainValueListCases) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"1 2 3 4 5 6 7 8 9 10 11 12", ""},
        {" 1\n2\t3 4 5 6 7 8 9 10 11 12 13 14 ", ""},
        {"1 2", "unexpected end of file while trying to read value for color 2 , index 0"},
        {"1 2 ", "invalid value for color 2 , index 0"},
        {"1 2 3 4 x", "invalid value for color 1 , index 1"},
        {"", "invalid value for color 0 , index 0"},
    };
    // Values interleave channels: the first three fill entry 0 of channels 0, 1 and 2, and values
    // past the 12 needed are ignored. Text ending right after a value and text ending in a space
    // fail with different messages. Either way depth stays 4.
    for (const Case& c : cases) {
        Lut16 lut(3, 4);
        const ErrorValue result = lut.readFromString(c.text, false, false);
        EXPECT_EQ(result.getMsg(), c.message) << c.text;
        EXPECT_EQ(lut.depth(), 4u);
    }
    Lut16 lut(3, 4);
    ASSERT_FALSE(lut.readFromString("1 2 3 4 5 6 7 8 9 10 11 12", false, false).isError());
    EXPECT_EQ(entries(lut, 0), (std::vector<unsigned short>{1, 4, 7, 10}));
    EXPECT_EQ(entries(lut, 2), (std::vector<unsigned short>{3, 6, 9, 12}));
}

TEST(ZMlutFilesTest, BinaryIsLittleEndianChannelAfterChannel) {
    // The 12 bytes are 2 channels of 3 two-byte entries, low byte first, with all of channel 0
    // before channel 1.
    const std::string bytes("\x01\x00\x00\x01\xff\xff\x02\x00\x03\x00\x04\x00", 12);
    Lut16 lut(2, 3);
    // Bytes past the table are ignored, but 11 bytes are one short.
    ASSERT_FALSE(lut.readFromString(bytes + "extra", true, false).isError());
    EXPECT_EQ(entries(lut, 0), (std::vector<unsigned short>{1, 256, 65535}));
    EXPECT_EQ(entries(lut, 1), (std::vector<unsigned short>{2, 3, 4}));
    EXPECT_EQ(lut.readFromString(bytes.substr(0, 11), true, false).getMsg(),
              "Unexpected end of file.");

    ZMlut<unsigned long> wide(1, 2);
    // Four-byte entries are read the same way, low byte first.
    ASSERT_FALSE(wide.readFromBytes("\x01\x02\x03\x04\x00\x00\x00\x80", 8, true, false).isError());
    EXPECT_EQ(wide.channel(0)[0], 0x04030201u);
    EXPECT_EQ(wide.channel(0)[1], 0x80000000u);
    ZMlut<float> real(1, 1);
    ASSERT_FALSE(real.readFromBytes("\x00\x00\xc0\x3f", 4, true, false).isError());
    EXPECT_EQ(real.channel(0)[0], 1.5f);
}

TEST(ZMlutFilesTest, AnalyzeCountsLinesAndFirstEntryTokens) {
    struct Case {
        std::string text;
        int32_t channels;
        int32_t depth;
    } cases[] = {
        {"0 1 2 3\n1 1 2 3\n", 3, 2},
        {"0 1 2 3\n1 1 2 3", 3, 2},
        {"# LUT for camera X\n0 1 2 3\n", 3, 2},
        {"# LUT for camera X\n0 7\n1 8", 1, 3},
        {"\n  \t0\t1  2\r\n", 2, 2},
        {"", -1, 0},
        {"# only a comment\n", -1, 1},
    };
    // channels is the token count of the first entry line minus its index. depth counts every
    // line, comments included, plus a last line without a break. With no entry line, channels is
    // -1. Both start at 99 to show that each case sets them.
    for (const Case& c : cases) {
        int32_t channels = 99;
        int32_t depth = 99;
        ASSERT_FALSE(
            Lut16::analyzeLutData(channels, depth, c.text.data(), c.text.size()).isError());
        EXPECT_EQ(channels, c.channels) << c.text;
        EXPECT_EQ(depth, c.depth) << c.text;
    }
}

TEST(ZMlutFilesTest, AutoAdjustedText) {
    struct Case {
        std::string text;
        uint32_t channels;
        uint32_t depth;
    } cases[] = {
        {indexedText(4096), 3, 4096},
        // A last line without a line break counts and is read.
        {"0 1 2 3\n1 4 5 6\n2 7 8 9", 3, 3},
        // The channel count comes from the first entry line, not the comment.
        {"# LUT for camera X\n0 10\n1 20\n", 1, 2},
    };
    for (const Case& c : cases) {
        // A default Lut16 takes its whole shape from the data.
        Lut16 lut;
        const ErrorValue result = readData(lut, c.text, "a.lut", Lut16::FILE_AUTOMATIC, true);
        ASSERT_FALSE(result.isError()) << result.getMsg();
        EXPECT_EQ(lut.channels(), c.channels);
        EXPECT_EQ(lut.depth(), c.depth);
    }
    Lut16 lut;
    // Mode 2 with auto-adjusting reads the same table as FILE_AUTOMATIC.
    ASSERT_FALSE(readData(lut, "0 1 2 3\n1 4 5 6\n2 7 8 9", "a.lut", 2, true).isError());
    EXPECT_EQ(entries(lut, 2), (std::vector<unsigned short>{3, 6, 9}));
}

TEST(ZMlutFilesTest, AutoAdjustedTextWithHeaderLineKeepsChannelsApart) {
    // 65536 entries and a comment line: the analysis counts 65537 lines and the
    // read lowers the depth to 65536.
    std::string text = "# look tone map\n";
    for (uint32_t i = 0; i < 65536; ++i) {
        text += std::to_string(i) + " " + std::to_string(i % 1000) + " " +
                std::to_string(1000 + i % 1000) + " " + std::to_string(2000 + i % 1000) + "\n";
    }
    // Channel c holds 1000c + i mod 1000 at entry i, so entry 65535 of channel c holds 1000c +
    // 535. A mix-up between channels or a shift by one entry changes the values checked.
    Lut16 file;
    ASSERT_FALSE(readData(file, text, "tone.lut", Lut16::FILE_AUTOMATIC, true).isError());
    ASSERT_EQ(file.depth(), 65536u);
    Lut16 copied;
    // copy and assign must each give every channel its own 65536 entries.
    ASSERT_FALSE(copied.copy(&file).isError());
    Lut16 assigned;
    ASSERT_FALSE(assigned.assign(&file).isError());
    for (const Lut16* work : {&copied, &assigned}) {
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(work->channel(c)[0], 1000 * c) << c;
            EXPECT_EQ(work->channel(c)[65535], 1000 * c + 535) << c;
        }
    }
}

TEST(ZMlutFilesTest, AutoAdjustFailures) {
    struct Case {
        std::string data;
        const char* name;
        const char* message;
    } cases[] = {
        {"", "a.lut", "invalid lut file (depth=0 numChan=-1)"},
        {"# nothing\n", "a.lut", "invalid lut file (depth=1 numChan=-1)"},
        {"0\n", "a.lut", "invalid lut file (depth=1 numChan=0)"},
        {"\x01\x00", "a.RAWLUT", "auto-adjusting not supported for binary luts"},
        {std::string(3000, '1') + "\n", "a.lut", "Line 1 is longer than 2047 characters."},
    };
    const TempFolder folder;
    // The first three cases analyse to depth 0 or 1 and channels -1 or 0, which are refused. A
    // binary name with the capital suffix cannot be auto-adjusted. A 3000-character line exceeds
    // the line limit.
    for (const Case& c : cases) {
        Lut16 lut;
        EXPECT_EQ(readData(lut, c.data, c.name, Lut16::FILE_AUTOMATIC, true).getMsg(), c.message)
            << c.name;
        const std::string path = folder.write(c.name, c.data);
        if (c.data.empty()) {
            // An empty file has no size to take: the file forms say so.
            EXPECT_EQ(lut.readFile(path, Lut16::FILE_AUTOMATIC, 0, true).getMsg(),
                      "Could not open file \"" + path + "\": it is empty.");
            continue;
        }
        // The file forms throw them, for their callers to catch.
        EXPECT_EQ(kestrune_test::thrownMessage([&] {
                      const ErrorValue ignored = lut.readFile(path, Lut16::FILE_AUTOMATIC, 0, true);
                  }),
                  c.message)
            << c.name;
    }
    // Without auto-adjusting the capital suffix still reads binary.
    Lut16 lut(1, 1);
    // Two bytes, low first: 0x02 then 0x01 give 0x0102.
    ASSERT_FALSE(readData(lut, std::string("\x02\x01", 2), "a.RAWLUT", 2, false).isError());
    EXPECT_EQ(lut.channel(0)[0], 0x0102);
}

std::string lookFile(const std::string& attributes, const std::string& body) {
    // Wraps a ToneMapLut element, with its attributes and text, in a Look XML file that also holds
    // another element.
    return "<?xml version=\"1.0\"?>\n<morvel>\n  <Saturation>1</Saturation>\n  <ToneMapLut " +
           attributes + ">" + body + "</ToneMapLut>\n</morvel>\n";
}

TEST(ZMlutFilesTest, LookFileFillsEntryByEntry) {
    Lut16 lut;
    const std::string data =
        lookFile("rows=\"4\" cols=\"3\"", "1 2 3 4 5 6<!-- half -->7 8 9\r\n10 11 12");
    // rows gives the depth 4 and cols the channel count 3. Values interleave channels, and a
    // comment or a line break between two values only separates them.
    const ErrorValue result = readData(lut, data, "look.xml", Lut16::FILE_AUTOMATIC, true);
    ASSERT_FALSE(result.isError()) << result.getMsg();
    EXPECT_EQ(lut.channels(), 3u);
    EXPECT_EQ(lut.depth(), 4u);
    EXPECT_EQ(entries(lut, 0), (std::vector<unsigned short>{1, 4, 7, 10}));
    EXPECT_EQ(entries(lut, 1), (std::vector<unsigned short>{2, 5, 8, 11}));
}

TEST(ZMlutFilesTest, LookFileFailures) {
    const std::string q = "\"look.xml\"";
    struct Case {
        std::string data;
        int32_t mode;
        std::string message;
    } cases[] = {
        {lookFile("rows=\"4\"", "1 2 3"), 2,
         "Could not read attribute cols of ToneMapLut element in Look XML file " + q +
             " : attribute is missing."},
        {lookFile("rows=\"four\" cols=\"3\"", "1 2 3"), 2,
         "Could not read attribute rows of ToneMapLut element in Look XML file " + q +
             " : value is not an integer.\n  - rows=\"four\""},
        {lookFile("rows=\"4\" cols=\"3abc\"", "1 2 3"), 2,
         "Could not read attribute cols of ToneMapLut element in Look XML file " + q +
             " : value is not an integer.\n  - cols=\"3abc\""},
        {"<morvel><Saturation/></morvel>", 2,
         " Could not find ToneMapLut element in Look XML fil " + q + "."},
        {"<other><ToneMapLut rows=\"1\" cols=\"1\">1</ToneMapLut></other>", 4,
         " Could not find ToneMapLut element in Look XML fil " + q + "."},
        {lookFile("rows=\"1\" cols=\"1\"", "1<b>2</b>"), 2,
         "ZMlut<T>::readFileFromDisk: Could not parse look data"},
        {lookFile("rows=\"2\" cols=\"2\"", "1 2 3"), 2,
         "ZMlut<T>::readFileFromDisk  failed.\n  - Error reading " + q +
             "\n  - unexpected end of file while trying to read value for color 1 , index 1"},
        // Sizes from the file are checked before anything is allocated.
        {lookFile("rows=\"65536\" cols=\"65537\"", "1"), 2,
         "invalid lut file (depth=65536 numChan=65537)"},
        {lookFile("rows=\"2147483647\" cols=\"1\"", "1"), 2,
         "invalid lut file (depth=2147483647 numChan=1)"},
        {lookFile("rows=\"0\" cols=\"3\"", "1"), 2, "invalid lut file (depth=0 numChan=3)"},
        {lookFile("rows=\"4\" cols=\"-3\"", "1"), 2, "invalid lut file (depth=4 numChan=-3)"},
        {"0 1 2 3\n", 4, "Could not load file " + q + "."},
    };
    // Attributes must be present and whole integers, and the element must be found where expected.
    // The element may hold only text, and too few values name the missing one. rows and cols out
    // of range are refused before any allocation: 65537 columns, 2147483647 rows, zero rows and
    // negative columns. Plain text in mode 4 is not XML and cannot be loaded.
    for (const Case& c : cases) {
        Lut16 lut;
        EXPECT_EQ(readData(lut, c.data, "look.xml", c.mode, true).getMsg(), c.message) << c.data;
    }
}

TEST(ZMlutFilesTest, XmlLutFile) {
    // The "lut" element sits below the first child of the root's first child.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<lutfile>\n  <colour>\n    <tables>\n"
        "      <lut>\n# red green blue\n0 1 2 3\n1 4 5 6\n</lut>\n"
        "    </tables>\n  </colour>\n</lutfile>\n";
    // Automatic detection and FILE_XML_LUT both find the element. The comment line inside it is
    // skipped as in indexed text.
    for (const int32_t mode : {Lut16::FILE_AUTOMATIC, Lut16::FILE_XML_LUT}) {
        Lut16 lut;
        const ErrorValue result = readData(lut, xml, "table.xml", mode, true);
        ASSERT_FALSE(result.isError()) << result.getMsg();
        EXPECT_EQ(lut.channels(), 3u);
        EXPECT_EQ(lut.depth(), 2u);
        EXPECT_EQ(entries(lut, 2), (std::vector<unsigned short>{3, 6}));
    }
    const std::string shallow = "<lutfile><tables><lut>0 1 2 3\n</lut></tables></lutfile>";
    Lut16 lut;
    // Here lut sits one level higher than in xml above, so it is not found.
    EXPECT_EQ(readData(lut, shallow, "t.xml", 3, false).getMsg(),
              "Could not find lut in file \"t.xml\".");
    // Text that is not XML cannot be loaded at all.
    EXPECT_EQ(readData(lut, "0 1 2 3\n", "t.xml", 3, false).getMsg(),
              "Could not load file \"t.xml\".");
}

TEST(ZMlutFilesTest, LookFileNamedAsBinaryIsText) {
    const std::string data = lookFile("rows=\"2\" cols=\"1\"", "5 6");
    // FILE_LOOK reads the data as a Look file whatever the suffix, with or without auto-adjusting.
    for (const bool autoAdjust : {false, true}) {
        Lut16 lut(1, 2);
        const ErrorValue result = readData(lut, data, "look.RAWLUT", Lut16::FILE_LOOK, autoAdjust);
        ASSERT_FALSE(result.isError()) << result.getMsg();
        EXPECT_EQ(entries(lut, 0), (std::vector<unsigned short>{5, 6}));
    }
}

std::string xmlLutFile(const std::string& lutBody) {
    // Places the lut element at the depth the XML lut reader looks for it.
    return "<lutfile><colour><tables><lut>" + lutBody + "</lut></tables></colour></lutfile>";
}

TEST(ZMlutFilesTest, XmlLutTextAroundComments) {
    struct Case {
        std::string body;
        std::vector<unsigned short> channel2;
    } cases[] = {
        {"<!-- red green blue -->\n0 1 2 3\n1 4 5 6\n", {3, 6}},
        {"0 1 2 3\n<!-- next -->\n1 4 5 6\n", {3, 6}},
        // The line break between two comments still ends the first line.
        {"0 1 2 3<!-- a -->\n<!-- b -->1 4 5 6", {3, 6}},
        {"0 1 2 <!-- mid-line --> 3\n<![CDATA[1 4 5 6]]>\n", {3, 6}},
    };
    // Line breaks around comments still separate entries, and comments inside a line and CDATA
    // text do not disturb the values, so every case gives channel 2 as 3, 6. An element inside lut
    // is refused.
    for (const Case& c : cases) {
        Lut16 lut;
        const ErrorValue result = readData(lut, xmlLutFile(c.body), "t.xml", 3, true);
        ASSERT_FALSE(result.isError()) << c.body << ": " << result.getMsg();
        EXPECT_EQ(entries(lut, 2), c.channel2) << c.body;
    }
    Lut16 lut;
    EXPECT_EQ(readData(lut, xmlLutFile("0 1 2 3\n<b/>1 4 5 6\n"), "t.xml", 3, true).getMsg(),
              "Could not parse lut element in XML file \"t.xml\": it holds more than text and "
              "comments.");
}

// `levels` nested elements around a look file's ToneMapLut.
std::string nestedLook(uint32_t levels) {
    // Opens levels-1 nested n elements inside morvel and closes them before ToneMapLut, so the
    // deepest nesting is exactly levels elements.
    std::string text = "<morvel>";
    for (uint32_t i = 1; i < levels; ++i) {
        text += "<n>";
    }
    for (uint32_t i = 1; i < levels; ++i) {
        text += "</n>";
    }
    return text + "<ToneMapLut rows=\"1\" cols=\"1\">7</ToneMapLut></morvel>";
}

TEST(ZMlutFilesTest, DeepXmlNestingIsRefusedBeforeParsing) {
    const std::string refused =
        "Could not load file \"deep.xml\": its XML elements nest more than 256 levels deep.";
    struct Case {
        std::string data;
        int32_t mode;
        std::string message;
    } cases[] = {
        {nestedLook(256), 2, ""},
        {nestedLook(257), 2, refused},
        {nestedLook(40000), 4, refused},
        {std::string(40000, 'x'), 3, "Could not load file \"deep.xml\"."},
    };
    // Opened and never closed, as the parser meets them in a hostile file.
    std::string open;
    for (int i = 0; i < 40000; ++i) {
        open += "<a>";
    }
    // 40000 elements opened and never closed are refused in each of the three modes.
    for (const int32_t mode : {2, 3, 4}) {
        Lut16 lut;
        EXPECT_EQ(readData(lut, open, "deep.xml", mode, true).getMsg(), refused) << mode;
    }
    // 256 levels are accepted and 257 are refused. 40000 bytes without markup fail as not XML, not
    // because of depth.
    for (const Case& c : cases) {
        Lut16 lut;
        EXPECT_EQ(readData(lut, c.data, "deep.xml", c.mode, true).getMsg(), c.message)
            << c.data.size();
    }
}

TEST(ZMlutFilesTest, ReadFailureNamesTheReader) {
    Lut16 lut(3, 8);
    // A FILE_TEXT failure names the reader and the file before the reader's own message.
    EXPECT_EQ(readData(lut, "5 1 1 1\n5 1 1 1\n", "a.lut", Lut16::FILE_TEXT, false).getMsg(),
              "ZMlut<T>::readFileFromDisk  failed.\n  - Error reading \"a.lut\"\n  - Index 5 "
              "specified twice.");
}

TEST(ZMlutFilesTest, FilesOnDisk) {
    const TempFolder folder;
    const std::string text = folder.write("a.lut", "0 1 2 3\n1 4 5 6\n");
    const std::string missing = folder.file("missing.lut");
    struct Case {
        std::string name;
        int32_t fileMode;
        int32_t cacheMode;
        std::string message;
    } cases[] = {
        {text, 2, 0, ""},
        {text, 0, 1, ""},  // the cache is off: read from disk
        {text, 2, 7,
         "ZMlut<T>::readFile: system error.\n  - ZMlut<T>::readFile: internal error. Invalid "
         "cache mode 7."},
        {missing, 0, 0, "Could not open file \"" + missing + "\": No such file or directory."},
        {missing, 2, 0, "Could not open file \"" + missing + "\": No such file or directory."},
        {missing, 3, 0, "Could not load file \"" + missing + "\": No such file or directory."},
        {missing, 4, 0, "Could not load file \"" + missing + "\": No such file or directory."},
    };
    // A missing file gives the system's reason in each mode; modes 0 and 2 say open, while 3 and 4
    // say load. Cache mode 7 is refused as an internal error.
    for (const Case& c : cases) {
        Lut16 lut(3, 2);
        EXPECT_EQ(lut.readFile(c.name, c.fileMode, c.cacheMode, false).getMsg(), c.message)
            << c.name;
    }
}

// A FIFO nobody writes to would keep the open waiting for ever, a device such
// as /dev/zero never ends, and no LUT file is larger than the bound: each is
// refused at once, before anything is read.
TEST(ZMlutFilesTest, UnreadablePathsAreRefusedAtOnce) {
    const TempFolder folder;
    const std::string& directory = folder.path();
    const std::string fifo = folder.file("fifo.lut");
    // A named pipe with no writer.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: it takes no room on the disk.
    const std::string large = folder.write("large.lut", "");
    // One byte past kMaxFileBytes, which must be refused.
    ASSERT_EQ(::truncate(large.c_str(), off_t(Lut16::kMaxFileBytes + 1)), 0);
    const std::string bound = std::to_string(Lut16::kMaxFileBytes);
    struct Case {
        std::string name;
        int32_t fileMode;
        std::string message;
    } cases[] = {
        {directory, 0,
         "Could not open file \"" + directory + "\": it is a folder, not a regular file."},
        {directory, 4,
         "Could not load file \"" + directory + "\": it is a folder, not a regular file."},
        {fifo, 2, "Could not open file \"" + fifo + "\": it is a FIFO, not a regular file."},
        {fifo, 3, "Could not load file \"" + fifo + "\": it is a FIFO, not a regular file."},
        {"/dev/zero", 1, "Could not open file \"/dev/zero\": it is a device, not a regular file."},
        {"/dev/zero", 2, "Could not open file \"/dev/zero\": it is a device, not a regular file."},
        {large, 2,
         "Could not open file \"" + large + "\": it has " +
             std::to_string(Lut16::kMaxFileBytes + 1) + " bytes, more than a LUT file can hold (" +
             bound + ")."},
        // Opens, but reading its first page fails.
        {"/proc/self/mem", 1,
         "ZMlut<T>::readFileFromDisk  failed.\n  - Error reading \"/proc/self/mem\"\n  - Serious "
         "I/O error: Input/output error."},
    };
    for (const Case& c : cases) {
        // answerWithin is given one second for each case. A throw becomes a message with a thrown:
        // prefix, and no expected message has that prefix, so every case must be returned rather
        // than thrown.
        const std::string answer =
            kestrune_test::answerWithin(std::chrono::seconds(1), [&]() -> std::string {
                Lut16 lut(3, 2);
                try {
                    return lut.readFileFromDisk(c.name, c.fileMode, true).getMsg();
                } catch (const ErrorValue& failure) {
                    return "thrown: " + failure.getMsg();
                }
            });
        EXPECT_EQ(answer, c.message) << c.name << " " << c.fileMode;
    }
}

TEST(ZMlutFilesTest, ShortReadFileFormAutoAdjustsSixteenBitTables) {
    const TempFolder folder;
    const std::string path = folder.write("one.lut", "0 10\n1 20\n2 30\n");
    Lut16 lut(3, 8);
    // The three-argument readFile auto-adjusts an unsigned short table to the file's single
    // channel.
    ASSERT_FALSE(lut.readFile(path, Lut16::FILE_AUTOMATIC, Lut16::CACHE_ON).isError());
    EXPECT_EQ(lut.channels(), 1u);
    EXPECT_EQ(entries(lut, 0), (std::vector<unsigned short>{10, 20, 30}));
    // The other entry types keep their size.
    ZMlut<float> real(3, 8);
    // For float the same call keeps 3 channels, so lines with one value do not fit.
    EXPECT_EQ(real.readFile(path, ZMlut<float>::FILE_AUTOMATIC, 0).getMsg(),
              "ZMlut<T>::readFileFromDisk  failed.\n  - Error reading \"" + path +
                  "\"\n  - Incorrect number of channels.");
}

TEST(ZMlutFilesTest, TablesWithoutEntriesAreNeverDereferenced) {
    // An empty or comments-only file read without auto-adjusting leaves
    // channels without entries; copies of it have no tables at all.
    const TempFolder folder;
    for (const std::string text : {"", "# nothing here\n"}) {
        const std::string path = folder.write("empty.lut", text);
        Lut16 read(3, 8);
        // With auto-adjusting off and no entry lines, the table keeps 3 channels and falls to
        // depth 0.
        ASSERT_FALSE(read.readFile(path, Lut16::FILE_TEXT, 0, false).isError());
        ASSERT_EQ(read.depth(), 0u);
        const Lut16 copied(read);
        // The copy holds no table, so channel answers null.
        EXPECT_EQ(copied.channel(0), nullptr);
        const std::string raw = folder.file("empty.rawlut");
        // Writing such a table succeeds and writes no bytes. Reading the empty file back into a
        // table of depth 0 also succeeds.
        ASSERT_EQ(copied.writeFile(raw, 2), 0);
        EXPECT_EQ(kestrune_test::readBytes(raw), "");
        Lut16 back(3, 0);
        EXPECT_FALSE(back.readFile(raw, Lut16::FILE_AUTOMATIC, 0, false).isError());
    }
    ZMlut<float> wide(4, 0);
    // A float table of depth 0 needs no bytes, so the binary input is accepted with nothing
    // stored.
    EXPECT_FALSE(wide.readFromBytes("\x01\x02\x03\x04", 4, true, false).isError());
}

TEST(ZMlutFilesTest, WriteAndReadBackEveryForm) {
    const TempFolder folder;
    Lut16 lut(3, 3);
    for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t i = 0; i < 3; ++i) {
            // Entry i of channel c holds 1 + c + 1000i, so each value shows its channel and index.
            lut.setValue(c, i, static_cast<unsigned short>(1 + c + 1000 * i));
        }
    }
    const std::string textForm = "0 1 2 3\n1 1001 1002 1003\n2 2001 2002 2003\n";
    struct Case {
        const char* name;
        int32_t mode;
        bool binary;
    } cases[] = {
        {"a.lut", 2, false},    {"a.binlut", 2, true}, {"a.RawLut", 2, true},
        {"b.rawlut", 0, false}, {"b.lut", 1, true},
    };
    // Mode 2 picks binary from the suffix in any letter case. Mode 0 writes text even for .rawlut,
    // and mode 1 writes binary even for .lut. Binary output is 3 channels x 3 entries x 2 bytes =
    // 18. Reading back with the same mode gives the same entries.
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        ASSERT_EQ(lut.writeFile(path, c.mode), 0) << c.name;
        const std::string written = kestrune_test::readBytes(path);
        if (c.binary) {
            EXPECT_EQ(written.size(), 18u) << c.name;
            // Starts with entries 0 and 1 of channel 0, 1 and 1001, low byte first.
            EXPECT_EQ(written.substr(0, 4), std::string("\x01\x00\xe9\x03", 4)) << c.name;
        } else {
            EXPECT_EQ(written, textForm) << c.name;
        }
        Lut16 back(3, 3);
        ASSERT_FALSE(back.readFile(path, c.mode, 0, false).isError()) << c.name;
        for (uint32_t ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(entries(back, ch), entries(lut, ch)) << c.name;
        }
    }
    // A folder that does not exist makes writeFile answer -1.
    EXPECT_EQ(lut.writeFile(folder.file("no/such/folder.lut"), 0), -1);
}

// Never through a link at the name, never waiting for a FIFO's reader; a
// regular file there is written over from its start, so writing again works.
TEST(ZMlutFilesTest, WriteFileTakesOnlyARegularFileAtItsName) {
    const TempFolder folder;
    Lut16 lut(1, 2);
    const std::string kept = folder.write("kept.txt", "keep");
    const std::string link = folder.file("link.lut");
    ASSERT_EQ(::symlink(kept.c_str(), link.c_str()), 0);
    const std::string fifo = folder.file("fifo.lut");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = folder.file("zero.lut");
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    // A link to a file, a FIFO, a link to a device and a folder are each answered -1 within a
    // second.
    for (const std::string& name : {link, fifo, device, folder.path()}) {
        EXPECT_EQ(
            kestrune_test::answerWithin(std::chrono::seconds(1),
                                        [&] { return std::to_string(lut.writeFile(name, 0)); }),
            "-1")
            << name;
    }
    // The link's target is untouched, and the FIFO is still a FIFO.
    EXPECT_EQ(kestrune_test::readBytes(kept), "keep");
    struct stat status {};
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    const std::string old = folder.write("old.lut", std::string(100, 'x'));
    // The 100-byte file is cut down to the new text: two entries of value 0.
    ASSERT_EQ(lut.writeFile(old, 0), 0);
    EXPECT_EQ(kestrune_test::readBytes(old), "0 0\n1 0\n");
}

TEST(ZMlutFilesTest, WriteToStreamEdges) {
    std::ostringstream empty;
    // A table with no entries or no channels writes nothing and succeeds, in text and in binary.
    EXPECT_EQ(Lut16(3, 0).writeToStream(empty, false), 0);
    EXPECT_EQ(Lut16(3, 0).writeToStream(empty, true), 0);
    EXPECT_EQ(Lut16(0, 4).writeToStream(empty, true), 0);
    EXPECT_EQ(empty.str(), "");

    std::ostringstream failing;
    failing.setstate(std::ios::badbit);
    // A stream already in a bad state makes both forms answer -1.
    EXPECT_EQ(Lut16(1, 2).writeToStream(failing, false), -1);
    EXPECT_EQ(Lut16(1, 2).writeToStream(failing, true), -1);
}

}  // namespace
