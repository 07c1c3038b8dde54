/*
 * Tests the look XML reader on byte buffers and through ZariRarDecoderSettings loading files from
 * disk. Buffer tests pass a string to parse() and read the result back with valuesOf(). The
 * fixture makes one temporary file per test, which write() overwrites and TearDown removes. File
 * loading is refused until the settings are at processing version 4.0, so the file tests raise the
 * version first. Error messages are compared as exact text, so rewording one breaks these tests.
 */
#include "api/TorvaLookFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <string>

#include "api/ZariRarDecoderSettings.h"
#include "core/tests/AnswerWithin.h"

namespace {

using ZariRarPrivate::TorvaLookFile;

struct LookValues {
    double saturation = 1.0;
    double printerLights[3] = {0, 0, 0};
    double slope[3] = {1, 1, 1};
    double offset[3] = {0, 0, 0};
    double power[3] = {1, 1, 1};
};

LookValues valuesOf(const TorvaLookFile& look) {
    LookValues v;
    v.saturation = look.getSaturation();
    look.getPrinterLights(v.printerLights[0], v.printerLights[1], v.printerLights[2]);
    look.getSlope(v.slope[0], v.slope[1], v.slope[2]);
    look.getOffset(v.offset[0], v.offset[1], v.offset[2]);
    look.getPower(v.power[0], v.power[1], v.power[2]);
    return v;
}

::ErrorValue parse(TorvaLookFile& look, const std::string& xml) {
    // Hands over the string's data and size rather than a C string, so the reader sees exactly
    // these bytes; an empty string arrives as size 0.
    return look.readFromBytes(xml.data(), xml.size());
}

TEST(TorvaLookFile, ReadsTheLookElements) {
    const std::string full =
        "<morvel>\n"
        "  <Saturation>1.5</Saturation>\n"
        "  <PrinterLight>0.1 -0.2\n 0.3</PrinterLight>\n"
        "  <SOPNode><Slope>1.1 <!-- red first --> 1.2 1.3</Slope><Offset>0.01 0.02 "
        "0.03</Offset><Power>0.9 0.8 0.7</Power></SOPNode>\n"
        "  <ToneMapLut rows=\"4\" cols=\"3\">0 1 2\n 3 4 5\n 6 7 8\n 9 10 11</ToneMapLut>\n"
        "</morvel>";
    // The same content is parsed twice: once with <morvel> as the root, and once under an XML
    // declaration and a <look> root, so the element must be found at either depth. The Slope text
    // holds an XML comment and PrinterLight a newline, and the number lists must read past both.
    for (const std::string& xml : {full, "<?xml version=\"1.0\"?><look>" + full + "</look>"}) {
        TorvaLookFile look;
        const ::ErrorValue result = parse(look, xml);
        // ASSERT returns from the whole test, not just this iteration, so a failed parse is
        // reported once with its message and no getter runs on an unfilled look.
        ASSERT_FALSE(result.isError()) << result.getMsg();
        const LookValues v = valuesOf(look);
        EXPECT_EQ(v.saturation, 1.5);
        EXPECT_EQ(v.printerLights[1], -0.2);
        EXPECT_EQ(v.printerLights[2], 0.3);
        EXPECT_EQ(v.slope[1], 1.2);
        EXPECT_EQ(v.offset[2], 0.03);
        EXPECT_EQ(v.power[0], 0.9);
        int rows = 0;
        int cols = 0;
        const unsigned short* table = look.getToneMapLut(rows, cols);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(rows, 4);
        EXPECT_EQ(cols, 3);
        // Filled entry by entry; stored channel after channel.
        const unsigned short expected[] = {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11};
        // Worked trace for 4 rows by 3 columns: the text value 5 sits at row 1, column 2 and lands
        // at index 2 * 4 + 1 = 9, so each column is stored as a run as long as the row count.
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(table[i], expected[i]) << i;
        }
    }
}

TEST(TorvaLookFile, RefusesWhatItCannotRead) {
    // Each case pairs an input with the one exact message expected. Unclosed or empty text fails
    // as unreadable XML, and a root without <morvel> is named as such. ToneMapLut attributes are
    // checked for presence and integer form, and 99999999999 counts as not an integer. Zero,
    // negative or oversized tables are refused. Three rows by one column with two values fail at
    // color 0, index 2, which is the third value.
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<morvel><Saturation>1.5</Saturation>", "Error reading XML file"},
        {"", "Error reading XML file"},
        {"<look><Saturation>1</Saturation></look>", "Malformed XML: No <morvel> element found"},
        {"<morvel><ToneMapLut rows=\"2\">1 2</ToneMapLut></morvel>",
         "Could not read attribute cols of ToneMapLut element in Look XML: attribute is missing."},
        {"<morvel><ToneMapLut rows=\"2\" cols=\"1.5\">1 2</ToneMapLut></morvel>",
         "Could not read attribute cols of ToneMapLut element in Look XML: value is not an "
         "integer."},
        {"<morvel><ToneMapLut rows=\"x\" cols=\"1\">1 2</ToneMapLut></morvel>",
         "Could not read attribute rows of ToneMapLut element in Look XML: value is not an "
         "integer."},
        {"<morvel><ToneMapLut rows=\"99999999999\" cols=\"1\">1</ToneMapLut></morvel>",
         "Could not read attribute rows of ToneMapLut element in Look XML: value is not an "
         "integer."},
        {"<morvel><ToneMapLut rows=\"-2\" cols=\"1\">1 2</ToneMapLut></morvel>",
         "TorvaLookFile::setXML: ToneMapLut of -2 rows and 1 cols is not a table this library "
         "holds"},
        {"<morvel><ToneMapLut rows=\"0\" cols=\"0\"></ToneMapLut></morvel>",
         "TorvaLookFile::setXML: ToneMapLut of 0 rows and 0 cols is not a table this library "
         "holds"},
        {"<morvel><ToneMapLut rows=\"2000000000\" cols=\"2000\">1</ToneMapLut></morvel>",
         "TorvaLookFile::setXML: ToneMapLut of 2000000000 rows and 2000 cols is not a table "
         "this library holds"},
        {"<morvel><ToneMapLut rows=\"3\" cols=\"1\">1 2</ToneMapLut></morvel>",
         "unexpected end of file while trying to read value for color 0 , index 2"},
        {"<morvel><ToneMapLut rows=\"1\" cols=\"1\"><b/></ToneMapLut></morvel>",
         "TorvaLookFile::setXML: Could not parse look data"},
        {"<morvel><Saturation>abc</Saturation></morvel>", "invalid value for saturation"},
        {"<morvel><Saturation></Saturation></morvel>", "invalid value for saturation"},
        {"<morvel><PrinterLight>0.1 0.2</PrinterLight></morvel>",
         "unexpected end of stream while trying to read value for printer lights in loop index "
         "2. Text: ' 0.1 0.2'"},
        {"<morvel><PrinterLight>0.1 50% 1</PrinterLight></morvel>",
         "invalid value for printer lights"},
        {"<morvel><SOPNode><Slope>1 <b>2</b> 3</Slope></SOPNode></morvel>",
         "TorvaLookFile::setXML: Could not parse look data"},
        {"<morvel><SOPNode><Offset>0 0</Offset></SOPNode></morvel>",
         "unexpected end of stream while trying to read value for offset"},
        {"<morvel><SOPNode><Power>1 nan 1</Power></SOPNode></morvel>", "invalid value for power"},
        {"<morvel><SOPNode><Slope>1,5 1 1</Slope></SOPNode></morvel>", "invalid value for slope"},
    };
    for (const auto& c : cases) {
        TorvaLookFile look;
        EXPECT_EQ(parse(look, c.xml).getMsg(), c.message) << c.xml;
    }
}

TEST(TorvaLookFile, RefusesDeepNestingBeforeParsing) {
    std::string deep;
    // Builds 100,000 nested <a> elements that are never closed, after an unclosed <morvel>; the
    // expected message is the same generic read error as for truncated input.
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    TorvaLookFile look;
    EXPECT_EQ(parse(look, "<morvel>" + deep).getMsg(), "Error reading XML file");
}

class LookParameterFile : public testing::Test {
protected:
    void SetUp() override {
        // mkstemp rewrites the XXXXXX in place, so the template must be a writable array; the file
        // is created empty, and the descriptor is closed at once because the tests use only the
        // name.
        char name[] = "/tmp/look_file_test_XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // The temporary stream truncates, writes in binary so no newline is translated, and closes at
    // the end of the statement, so the text is on disk before the next load.
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

    std::string path_;
};

TEST_F(LookParameterFile, LoadCopiesTheLookAndReplacesTheTable) {
    ZariRar::ZariRarDecoderSettings settings;
    const std::string refusal =
        "This processing version does not support look files! Use Processing 4.0 or higher";
    // Below version 4.0, loading and naming a look file are both refused with the same text, and
    // no name is kept.
    EXPECT_EQ(settings.loadLookParameterFile(path_.c_str()).getMsg(), refusal);
    EXPECT_EQ(settings.setLookParameterFile("x.xml").getMsg(), refusal);
    EXPECT_EQ(settings.getLookParameterFile(), nullptr);

    ASSERT_FALSE(settings.setProcessingSettingsVersion(4.0).isError());
    // Naming does not read the file: a path that does not exist is accepted and stored as given.
    ASSERT_FALSE(settings.setLookParameterFile("not/there.xml").isError());
    EXPECT_STREQ(settings.getLookParameterFile(), "not/there.xml");

    // Worked trace: a 2 by 2 table read row by row is 10 20 / 30 40. Stored column after column it
    // becomes 10 30 20 40, so index 1 holds 30 and index 2 holds 20. Depth is the row count and
    // channels are the column count.
    write(
        "<morvel><ToneMapLut rows=\"2\" cols=\"2\">10 20 30 40</ToneMapLut>"
        "<SOPNode><Slope>1.5 1.5 1.5</Slope></SOPNode></morvel>");
    ASSERT_FALSE(settings.loadLookParameterFile(path_.c_str()).isError());
    EXPECT_STREQ(settings.getLookParameterFile(), path_.c_str());
    ASSERT_NE(settings.getLookLut(), nullptr);
    EXPECT_EQ(settings.getLookLutDepth(), 2);
    EXPECT_EQ(settings.getLookLutNoOfChannels(), 2);
    EXPECT_EQ(settings.getLookLut()[1], 30);
    EXPECT_EQ(settings.getLookLut()[2], 20);
    // A loaded table turns the LUT flag on, while the look flag stays off even though this file
    // also sets a slope.
    EXPECT_TRUE(settings.isLookLUTApplied());
    EXPECT_FALSE(settings.isLookApplied());

    // Only a saturation: the other values of a new look file, no table, the flag kept.
    write("<morvel><Saturation>1.5</Saturation></morvel>");
    ASSERT_FALSE(settings.loadLookParameterFile(path_.c_str()).isError());
    double r = 0, g = 0, b = 0;
    // Slope reads 1.0 again, not the 1.5 of the previous file, so each load starts from fresh look
    // values instead of merging with the last.
    settings.getCDLSlope(r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(settings.getCDLSaturationParameter(), 1.5);
    EXPECT_EQ(settings.getLookLut(), nullptr);
    EXPECT_EQ(settings.getLookLutDepth(), 0);
    EXPECT_TRUE(settings.isLookLUTApplied());

    // A failure keeps the new name and nothing else; its text is data.
    write("<morvel><ToneMapLut rows=\"1\" cols=\"1\">5%n%s</ToneMapLut></morvel>");
    const ZariRar::ErrorValue failed = settings.loadLookParameterFile(path_.c_str());
    // The value holds printf conversion specifiers; finding it verbatim and quoted in the message
    // shows the text was copied, not expanded.
    EXPECT_NE(std::string(failed.getMsg()).find("\"5%n%s\""), std::string::npos) << failed.getMsg();
    EXPECT_EQ(settings.getCDLSaturationParameter(), 1.5);
    EXPECT_STREQ(settings.getLookParameterFile(), path_.c_str());

    // A missing path fails with the path followed by the system's text for the error.
    EXPECT_STREQ(settings.loadLookParameterFile("no/such/look.xml").getMsg(),
                 "Error reading XML file no/such/look.xml: No such file or directory");
    EXPECT_STREQ(settings.getLookParameterFile(), "no/such/look.xml");
}

// A FIFO nobody writes to would keep the open waiting for ever, /dev/zero
// never ends, and no look file is larger than the bound: each is refused at
// once, before anything is read.
TEST_F(LookParameterFile, RefusesWhatIsNoLookFileAtOnce) {
    const std::string fifo = path_ + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = path_ + ".d";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Sparse: it takes no room on the disk.
    const uint64_t bound = TorvaLookFile::kMaxFileBytes;
    // One byte over the reader's limit, so the size check alone decides this case.
    ASSERT_EQ(::truncate(path_.c_str(), off_t(bound + 1)), 0);
    const std::string empty = path_ + ".empty";
    // The braces make this a temporary that creates a zero-byte file and closes it; with
    // parentheses the statement would declare a stream variable named empty instead.
    std::ofstream{empty};
    const std::string unclosed = path_ + ".unclosed";
    std::ofstream(unclosed) << "<morvel><Saturation>1.5</Saturation>";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {fifo, "Error reading XML file " + fifo + ": it is a FIFO, not a regular file"},
        {"/dev/zero", "Error reading XML file /dev/zero: it is a device, not a regular file"},
        {folder, "Error reading XML file " + folder + ": it is a folder, not a regular file"},
        {path_, "Error reading XML file " + path_ + ": it has " + std::to_string(bound + 1) +
                    " bytes, more than a look file can hold (" + std::to_string(bound) + ")"},
        {empty, "Error reading XML file " + empty + ": it is empty"},
        // Its size reads 0, but it has text, which is no XML.
        {"/proc/self/maps",
         "Error reading XML file /proc/self/maps: it is no well-formed XML "
         "(Error document empty)"},
        {unclosed, "Error reading XML file " + unclosed +
                       ": it is no well-formed XML (Error reading Element value)"},
    };
    for (const auto& c : cases) {
        const std::string answer =
            kestrune_test::answerWithin(std::chrono::seconds(1), [&]() -> std::string {
                ZariRar::ZariRarDecoderSettings settings;
                if (settings.setProcessingSettingsVersion(4.0).isError()) {
                    return "no processing version 4.0";
                }
                // The lambda returns std::string, so the message is copied while the temporary
                // ErrorValue is still alive.
                return settings.loadLookParameterFile(c.path.c_str()).getMsg();
            });
        EXPECT_EQ(answer, c.message);
    }
    ::unlink(fifo.c_str());
    ::unlink(empty.c_str());
    ::unlink(unclosed.c_str());
    ::rmdir(folder.c_str());
}

// Decimal comma, as a host's global C++ locale may have it.
struct CommaDecimal : std::numpunct<char> {
    // Only the decimal point is replaced; a stream using this facet would read the text 1.25 as 1
    // and stop at the dot.
    char do_decimal_point() const override { return ','; }
};

// The facet made with new belongs to the locale, which deletes it once no locale refers to it.
TEST_F(LookParameterFile, NumbersReadTheSameInAnyLocale) {
    write("<morvel><Saturation>1.25</Saturation></morvel>");
    // An unnamed locale changes the C++ default only, not the C library's.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    ZariRar::ZariRarDecoderSettings settings;
    ZariRar::ErrorValue result;
    // There is no ASSERT before the restore, because an assertion returns from the test and would
    // leave the comma locale global for every later test.
    if (!settings.setProcessingSettingsVersion(4.0).isError()) {
        result = settings.loadLookParameterFile(path_.c_str());
    }
    std::locale::global(previous);
    ASSERT_FALSE(result.isError()) << result.getMsg();
    // Reading back exactly 1.25 shows the file's number was parsed with a dot whatever the global
    // C++ locale is.
    EXPECT_EQ(settings.getCDLSaturationParameter(), 1.25);
}

}  // namespace
