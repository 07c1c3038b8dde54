/*
 * Exercises the list of picture formats. parse_line turns one text line (a quoted name followed by
 * at least seven comma-separated numbers) into a format_str record, or refuses it. read_file
 * builds a list from such lines, keeping a line only when no format already held equals it within
 * a small tolerance. write_file saves a list in the same line form and clears leftover temporary
 * files, while add, remove, find and option_list edit and query the list. Each test works on
 * formats.cfg in the fixture's home directory, written and read back through the two helpers.
 */
#include "vantry/VantryFormats.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/HostTest.h"
#include "standin/StandinHost.h"

namespace {

using Format = VantryFormats::format_str;

// Fixture giving each test the home_ directory, where formats.cfg is created and inspected.
class VantryFormatsTest : public StandinHostTest {
protected:
    // Overwrites formats.cfg with text and returns its path; the unnamed stream is closed at the
    // end of the statement, so the file is complete before read_file opens it.
    std::string file(const std::string& text) const {
        const std::string path = home_.path() + "/formats.cfg";
        std::ofstream(path) << text;
        return path;
    }
    // Returns formats.cfg exactly as it stands, so tests can check what a save wrote or that a
    // failed read left the file untouched.
    std::string contents() const {
        std::ifstream in(home_.path() + "/formats.cfg");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(VantryFormatsTest, LinesOfTheFile) {
    // Each row gives a line and the values parse_line must produce; a line with only seven
    // numbers, or with scales of 0, must come back with both scales at 1.0.
    struct Case {
        const char* line;
        // Expected name; the forty-character name in the rows is cut to its first 31 characters,
        // and an empty name is accepted as it is.
        const char* name;
        int width;
        double aspect;
        double scale_x;
        double scale_y;
    } cases[] = {
        {"\"HD\",1920,1080,1.0,0,0,1919,1079\n", "HD", 1920, 1.0, 1.0, 1.0},
        {" \t\n\"HD\",1920,1080,1.0,0,0,1919,1079,0,0\n", "HD", 1920, 1.0, 1.0, 1.0},
        {"\"Zoom\",720,576,1.33333,0,0,719,575,37.5,40\n", "Zoom", 720, 1.33333, 37.5, 40},
        {"\"Wide\",1920, 1080, -1.5,0,0,1919,1079\n", "Wide", 1920, -1.5, 1.0, 1.0},
        // Every size the node's size controls allow.
        {"\"8K\",8192,4320,1.0,0,0,8191,4319\n", "8K", 8192, 1.0, 1.0, 1.0},
        {"\"Tiny\",1,1,1.0,0,0,0,0\n", "Tiny", 1, 1.0, 1.0, 1.0},
        {"\"Huge\",16384,16384,1.0,0,0,0,0\n", "Huge", 16384, 1.0, 1.0, 1.0},
        {"\"0123456789012345678901234567890123456789\",720,576,1,0,0,719,575\n",
         "0123456789012345678901234567890", 720, 1.0, 1.0, 1.0},
        {"\"\",720,576,1,0,0,719,575\n", "", 720, 1.0, 1.0, 1.0},
        // Numbers in every form the C locale reads, each rounded once to the nearest double.
        {"\"Forms\",00720,576,1.,0,0,719,575,.5,+2.25\n", "Forms", 720, 1.0, 0.5, 2.25},
        {"\"Exp\",720,576,-1.5e0,0,0,719,575,3.75E1,4e+1\n", "Exp", 720, -1.5, 37.5, 40},
        {"\"Digits\",720,576,0.33333333333333331483,0,0,719,575,6553499.999999999,"
         "123.45678901234567890123\n",
         "Digits", 720, 0.33333333333333331483, 6553499.999999999, 123.45678901234567890123},
        {"\"Long\",720,576,0.9007199254740993,0,0,719,575,0.9007199254740992,"
         "4.9999999999999991118\n",
         "Long", 720, 0.9007199254740993, 0.9007199254740992, 4.9999999999999991118},
    };
    // ASSERT_TRUE ends the test at the first refused line, since its record would hold nothing to
    // compare; each failure is labelled with its line.
    for (const Case& c : cases) {
        Format record;
        ASSERT_TRUE(VantryFormats::parse_line(c.line, record)) << c.line;
        EXPECT_STREQ(record.name, c.name) << c.line;
        EXPECT_EQ(record.width, c.width) << c.line;
        // Doubles are compared exactly, so parsing must round each number to the same double the
        // compiler makes of the literal.
        EXPECT_EQ(record.aspect, c.aspect) << c.line;
        EXPECT_EQ(record.scaleX, c.scale_x) << c.line;
        EXPECT_EQ(record.scaleY, c.scale_y) << c.line;
    }
    // Lines to refuse: a width over 16384; 4294968016, which is 2^32 + 720 and would wrap to 720
    // in 32 bits; a corner of 2147483648, one above the largest int; zero width, height or aspect;
    // aspects of 6 and -5.5; NaN; fewer than seven numbers; a blank before a comma (a blank after
    // one, as in Wide, is accepted); comments; unquoted or unclosed names; missing commas; empty
    // lines.
    const char* rejected[] = {
        "\"Over\",16385,1080,1.0,0,0,1919,1079\n",
        "\"Overflow\",4294968016,1080,1.0,0,0,1919,1079\n",
        "\"Overflow\",1920,1080,1.0,0,0,2147483648,1079\n",
        "\"Zero\",0,1080,1.0,0,0,1919,1079\n",
        "\"Flat\",1920,0,1.0,0,0,1919,1079\n",
        "\"NoAspect\",1920,1080,0,0,0,1919,1079\n",
        "\"Steep\",1920,1080,6,0,0,1919,1079\n",
        "\"Steep\",1920,1080,-5.5,0,0,1919,1079\n",
        "\"NaN\",1920,1080,nan,0,0,1919,1079\n",
        "\"NaNScale\",1920,1080,1,0,0,1919,1079,nan,1\n",
        "\"Short\",1920,1080,1.0,0,0,1919\n",
        "\"Gap\",1920 ,1080,1.0,0,0,1919,1079\n",
        "# \"HD\",1920,1080,1.0,0,0,1919,1079\n",
        "HD,1920,1080,1.0,0,0,1919,1079\n",
        "\"HD\" 1920 1080\n",
        "\"HD,1920,1080,1.0,0,0,1919,1079\n",
        "\n",
        "",
    };
    for (const char* line : rejected) {
        Format record;
        EXPECT_FALSE(VantryFormats::parse_line(line, record)) << line;
    }
    // Scales the scale controls could never hold would give black frames.
    for (const char* scales : {"-100,100", "1e308,100", "100,1e-300", "0.0009,1", "6553501,1"}) {
        // Each pair becomes scaleX,scaleY of an otherwise valid line: a negative scale, 1e308,
        // 1e-300, 0.0009 just under 0.001 and 6553501 just over 6553500 must all be refused.
        const std::string line = std::string("\"Zoom\",720,576,1,0,0,719,575,") + scales;
        Format record;
        EXPECT_FALSE(VantryFormats::parse_line(line.c_str(), record)) << line;
    }
    Format record;
    // The limits themselves are accepted: 0.001 for scaleX and 6553500 for scaleY.
    ASSERT_TRUE(VantryFormats::parse_line("\"Zoom\",720,576,1,0,0,719,575,0.001,6553500", record));
    EXPECT_EQ(record.scaleY, 6553500);
}

// Blanking corners beyond the picture or inverted are brought within it as
// the blanking controls would: at least one column and one row.
TEST_F(VantryFormatsTest, BlankingCornersStayWithinThePicture) {
    // Each row gives the four corners written after the aspect and the corners expected back. Each
    // coordinate is clamped to 0..719 and 0..575, then x1 and y1 are raised to x0 and y0 when
    // smaller. So 500,400,100,100 gives the single pixel 500,400,500,400, and in the extreme row
    // y0 of 2147483647 becomes 575 and x1 of -2147483647 becomes 0.
    struct Case {
        const char* corners;
        int x0, y0, x1, y1;
    } cases[] = {
        {"-3,85,719,490", 0, 85, 719, 490},
        {"0,0,900,600", 0, 0, 719, 575},
        {"500,400,100,100", 500, 400, 500, 400},
        {"-2147483647,2147483647,-2147483647,2147483647", 0, 575, 0, 575},
    };
    for (const Case& c : cases) {
        // No scales follow the corners, so the line has the seven numbers that are the least
        // parse_line takes.
        const std::string line = std::string("\"Box\",720,576,1,") + c.corners;
        Format record;
        ASSERT_TRUE(VantryFormats::parse_line(line.c_str(), record)) << line;
        EXPECT_EQ(record.x0, c.x0) << line;
        EXPECT_EQ(record.y0, c.y0) << line;
        EXPECT_EQ(record.x1, c.x1) << line;
        EXPECT_EQ(record.y1, c.y1) << line;
    }
}

// Equal formats are found however many lines there are, including values
// that straddle the cells the list is indexed by.
TEST_F(VantryFormatsTest, ReadingManyLinesKeepsTheFirstOfEqualFormats) {
    std::string text;
    constexpr int kLines = 300000;
    // Reserves about 48 bytes a line so the 300000 appends do not keep reallocating the text.
    text.reserve(size_t(kLines) * 48);
    char line[128];
    for (int i = 0; i < kLines; ++i) {
        // width runs through 16..4015 and height rises by one every 4000 lines, so the pair
        // differs for each i; for i = 4001 it is 17 by 17.
        const int width = 16 + i % 4000;
        const int height = 16 + i / 4000;
        std::snprintf(line, sizeof line, "\"F%d\",%d,%d,1.5,0,0,%d,%d\n", i, width, height,
                      width - 1, height - 1);
        text += line;
        if (i % 1000 == 0) {
            // The same format again, with an aspect within the tolerance: dropped.
            std::snprintf(line, sizeof line, "\"Again\",%d,%d,1.5000000008,0,0,%d,%d\n", width,
                          height, width - 1, height - 1);
            text += line;
        }
    }
    // Around a cell edge (twice the tolerance, 1.999999943436137e-9): equal
    // across it, unequal one tolerance apart.
    text +=
        "\"Edge\",640,480,1.9999999e-9,0,0,639,479\n"
        "\"EdgeAcross\",640,480,2.0000001e-9,0,0,639,479\n"
        "\"Far\",640,480,3.0e-9,0,0,639,479\n";
    VantryFormats formats;
    ASSERT_TRUE(formats.read_file(file(text).c_str()));
    // Only Edge and Far survive beside the F lines, and all 300 Again lines go. EdgeAcross lies
    // 2e-10 from Edge and is dropped, while Far lies 1.0000001e-9 from Edge, just over the
    // tolerance of about 0.99999997e-9.
    ASSERT_EQ(formats.count(), kLines + 2);
    EXPECT_STREQ(formats.at(kLines - 1).name, "F299999");
    EXPECT_STREQ(formats.at(kLines).name, "Edge");
    EXPECT_STREQ(formats.at(kLines + 1).name, "Far");
}

// Reading keeps exactly what adding the lines one by one with add_unique keeps, for values
// crowded within a few tolerances of one another: around the edges of the millionths the file
// is written in, a tenth of the tolerance apart, in all three doubles at once, at the largest
// scales (where neighbouring doubles lie about a tolerance apart) and either side of zero.
TEST_F(VantryFormatsTest, ReadingKeepsWhatAddingEachLineKeeps) {
    // Each case says how the aspect and scales of 3000 lines are drawn: centres, how far and how
    // finely values spread, which of them spread, and how they are printed.
    struct Case {
        const char* what;
        double aspect;
        double scale;
        // Values lie up to that many steps either side of their centres.
        int steps;
        double step;
        bool crowded_aspect;
        bool crowded_scales;
        // How the doubles are written: with that many decimals, in exponent form or not.
        int decimals;
        bool exponent;
    } cases[] = {
        {"millionths' edges", 1.0 + 1.5e-6, 50.0 + 0.5e-6, 6, 0.5e-9, true, true, 12, false},
        {"a tenth of the tolerance apart", 1.25, 100.0, 300, 1e-10, true, false, 12, false},
        {"all three doubles", 1.5, 50.0, 10, 0.3e-9, true, true, 13, false},
        {"largest scales", 2.0, 6553499.9999, 20, 0.35e-9, false, true, 10, false},
        {"either side of zero", 0.0, 0.5, 20, 0.3e-9, true, true, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fixed seed, so each case builds the same text on every run and a failure repeats.
        unsigned state = 2024;
        // Linear congruential generator modulo 2^32; shifting off the lowest eight bits drops the
        // bits that repeat with the shortest periods in such a generator.
        const auto next = [&state](unsigned range) {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % range;
        };
        // Returns centre plus k steps with k from -steps to steps; in the first case that is
        // 1.0000015 plus up to 3e-9 either way in 0.5e-9 steps. Values that are not crowded stay
        // exactly at the centre.
        const auto near = [&](double centre, bool crowded) {
            const unsigned choices = 2 * unsigned(c.steps) + 1;
            return crowded ? centre + (double(next(choices)) - c.steps) * c.step : centre;
        };
        const auto write = [&c](char(&to)[64], double value) {
            std::snprintf(to, sizeof to, c.exponent ? "%.*e" : "%.*f", c.decimals, value);
        };
        std::string text;
        char number[3][64];
        char line[256];
        for (int i = 0; i < 3000; ++i) {
            // Widths 16 and 17 split the lines into two groups that can never equal each other; x1
            // follows the width so the corners are never clamped.
            const int width = 16 + int(next(2));
            const double scale = near(c.scale, c.crowded_scales);
            write(number[0], near(c.aspect, c.crowded_aspect));
            write(number[1], scale);
            // One line in four gets a scaleY drawn apart from scaleX, so unequal scales are
            // compared too.
            write(number[2], next(4) == 0 ? near(c.scale, c.crowded_scales) : scale);
            std::snprintf(line, sizeof line, "\"L%d\",%d,480,%s,0,0,%d,479,%s,%s\n", i, width,
                          number[0], width - 1, number[1], number[2]);
            text += line;
        }
        // read parses the text through read_file and added feeds the same lines to add_unique one
        // at a time; both lists must match in size and in the name at each position.
        VantryFormats read;
        ASSERT_TRUE(read.read_file(file(text).c_str()));
        VantryFormats added;
        std::istringstream lines(text);
        std::string each;
        while (std::getline(lines, each)) {
            Format record;
            if (VantryFormats::parse_line(each.c_str(), record)) {
                added.add_unique(record);
            }
        }
        ASSERT_EQ(read.count(), added.count());
        // The bounds show the spread really makes lines both equal and unequal: some, but fewer
        // than 2000, of the 3000 are kept.
        EXPECT_LT(read.count(), 2000);
        EXPECT_GT(read.count(), 10);
        for (int i = 0; i < read.count(); ++i) {
            ASSERT_STREQ(read.at(i).name, added.at(i).name) << i;
        }
    }
}

// Equality within a tolerance is not transitive: a line may equal only the second of two
// formats the list already holds.
TEST_F(VantryFormatsTest, ReadingIntoAListThatHoldsFormats) {
    VantryFormats formats;
    // add takes the name, width, height, aspect, the corners x0, y0, x1, y1 and the two scales;
    // First and Second lie 0.6e-9 apart, within tolerance of each other.
    formats.add("First", 640, 480, 1.5, 0, 0, 639, 479, 1.0, 1.0);
    formats.add("Second", 640, 480, 1.5 + 0.6e-9, 0, 0, 639, 479, 1.0, 1.0);
    // OnlyFirst is 0.6e-9 below First but 1.2e-9 below Second; OnlySecond is 1.2e-9 above First
    // but 0.6e-9 above Second. Each equals one held format and is dropped. Neither is 1.2e-9 above
    // Second and is kept, as is Other for its height of 481.
    ASSERT_TRUE(formats.read_file(file("\"OnlyFirst\",640,480,1.4999999994,0,0,639,479\n"
                                       "\"OnlySecond\",640,480,1.5000000012,0,0,639,479\n"
                                       "\"Neither\",640,480,1.5000000018,0,0,639,479\n"
                                       "\"Other\",640,481,1.5,0,0,639,479\n")
                                      .c_str()));
    ASSERT_EQ(formats.count(), 4);
    // option_list joins the names with commas and ends with Custom.
    EXPECT_STREQ(formats.option_list(), "First,Second,Neither,Other,Custom");
}

// Lines are read in pieces of at most 255 characters, each handled as a line of its own.
TEST_F(VantryFormatsTest, LongLinesAreReadInPieces) {
    const std::string format = "\"Piece\",720,576,1,0,0,719,575\n";
    // In the first case the comment fills a piece exactly, so the format starts the next piece and
    // is read. In the second the piece ends one character into the format, taking its opening
    // quote, so the rest is refused and only Next is read. A 260-character name has no closing
    // quote in its first piece and no opening one in the next, so both are refused.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"a comment of 255 characters, then a format",
         "#" + std::string(254, 'x') + format,
         {"Piece"}},
        {"a comment of 254 characters, then a format",
         "#" + std::string(253, 'x') + format + "\"Next\",720,576,1,0,0,719,576\n",
         {"Next"}},
        {"a format followed by blanks",
         "\"Wide\",1920,1080,1,0,0,1919,1079" + std::string(600, ' ') + "\n" + format,
         {"Wide", "Piece"}},
        {"no newline at the end", "\"Last\",720,576,1,0,0,719,575", {"Last"}},
        {"a name beyond the first piece",
         "\"" + std::string(260, 'n') + "\",720,486,1,0,0,719,485\n" + format,
         {"Piece"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VantryFormats formats;
        // Blank pieces after a format, as in the third case, add nothing, and a last line with no
        // newline is still read.
        ASSERT_TRUE(formats.read_file(file(c.text).c_str()));
        std::vector<std::string> names;
        for (int i = 0; i < formats.count(); ++i) {
            names.push_back(formats.at(i).name);
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(VantryFormatsTest, ReadingKeepsTheFirstOfEqualFormats) {
    VantryFormats formats;
    // A file that cannot be opened makes read_file return false.
    EXPECT_FALSE(formats.read_file((home_.path() + "/missing.cfg").c_str()));
    // Two matches One because its explicit scales of 1 are the defaults, so it is dropped. Three
    // differs only by its scales of 50 and is kept, so scales take part in equality. Bad has
    // aspect 0 and is refused.
    EXPECT_TRUE(formats.read_file(file("# my formats\n"
                                       "\"One\",720,576,1.0,0,0,719,575\n"
                                       "\"Two\",720,576,1.0,0,0,719,575,1,1\n"
                                       "\"Three\",720,576,1.0,0,0,719,575,50,50\n"
                                       "\"Bad\",720,576,0,0,0,719,575\n")
                                      .c_str()));
    ASSERT_EQ(formats.count(), 2);
    EXPECT_STREQ(formats.at(0).name, "One");
    EXPECT_STREQ(formats.at(1).name, "Three");
    EXPECT_STREQ(formats.option_list(), "One,Three,Custom");
}

TEST_F(VantryFormatsTest, CommentsOnlyGiveTheBuiltInFormats) {
    VantryFormats formats;
    const std::string text = "# nothing here\n   # nor here\n\n";
    // read_file returns false when no line gives a format, and the list stays empty.
    EXPECT_FALSE(formats.read_file(file(text).c_str()));
    EXPECT_EQ(formats.count(), 0);
    // option_list on an empty list fills it with the nine built-in formats, which count() then
    // reports; the file itself is left as it was.
    EXPECT_STREQ(formats.option_list(),
                 "2K-Film,1K-Film,HD,PAL,PAL Letterbox,PAL Anamorphic,NTSC,NTSC Letterbox,NTSC "
                 "Anamorphic,Custom");
    EXPECT_EQ(formats.count(), 9);
    EXPECT_EQ(contents(), text);
}

TEST_F(VantryFormatsTest, WritingAndReadingBack) {
    VantryFormats formats;
    formats.add_builtins();
    // The name holds quotes, a newline, a comma and a tab; writing drops each of them, giving Bad
    // namewith breaks, so the line still reads back.
    formats.add("Bad \"name\"\nwith, breaks\t", 8192, 4320, -1.25, 0, 10, 8191, 4309, 37.5, 40);
    const std::string path = home_.path() + "/formats.cfg";
    ASSERT_TRUE(formats.write_file(path.c_str()));
    const std::string text = contents();
    // Numbers are written with six decimals, so PAL's aspect of 1.33333 appears as 1.333330 and
    // each scale as 1.000000.
    EXPECT_NE(text.find("\"2K-Film\",2048,1556,1.000000,0,0,2047,1555,1.000000,1.000000\n"
                        "\"1K-Film\",1024,778,1.000000,0,0,1023,777,1.000000,1.000000\n"
                        "\"HD\",1920,1080,1.000000,0,0,1919,1079,1.000000,1.000000\n"
                        "\"PAL\",720,576,1.333330,0,0,719,575,1.000000,1.000000\n"
                        "\"PAL Letterbox\",720,576,1.333330,0,85,719,490,1.000000,1.000000\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"NTSC Anamorphic\",720,486,1.777780,0,0,719,485,1.000000,1.000000\n"
                        "\"Bad namewith breaks\",8192,4320,-1.250000,0,10,8191,4309,37.500000,"
                        "40.000000\n"),
              std::string::npos);
    // Nine built-ins plus the added format, one line each, with no header or comment lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);

    VantryFormats read;
    ASSERT_TRUE(read.read_file(path.c_str()));
    ASSERT_EQ(read.count(), 10);
    for (int i = 0; i < 10; ++i) {
        // Read-back formats match by equal(), which allows the tolerance, while names must match
        // exactly.
        EXPECT_TRUE(VantryFormats::equal(read.at(i), formats.at(i))) << i;
        EXPECT_STREQ(read.at(i).name, formats.at(i).name);
    }
}

// A process killed while it saved left its new file beside the formats file: the next save
// removes it, and nothing of a process that still runs or any other name.
TEST_F(VantryFormatsTest, SavingRemovesTheNewFilesOfProcessesThatAreGone) {
    // The first child exits at once and is reaped, so its pid is no longer running when the save
    // looks for stale files.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // The second child blocks reading the pipe until the parent closes the write end, so its pid
    // stays alive through the save.
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        char byte;
        // The child must close its own write end, or read would never see end of file and the
        // child would never exit.
        close(hold[1]);
        _exit(int(read(hold[0], &byte, 1)));
    }
    close(hold[0]);

    const std::string path = home_.path() + "/formats.cfg";
    const std::string dead = std::to_string(gone);
    const std::string live = std::to_string(running);
    const std::vector<std::string> kept = {
        "formats.cfg.new-" + live + "-0", "formats.cfg.new-" + dead + "-0.bak",
        "formats.cfg.new-" + dead,        "formats.cfg.new--" + dead + "-0",
        "other.cfg.new-" + dead + "-0",   "formats.cfg.new-" + dead + "-x"};
    for (const std::string& name : kept) {
        std::ofstream(home_.path() + "/" + name) << "kept";
    }
    // Only these two, for the dead pid with numbers 0 and 17, are to be removed.
    std::ofstream(path + ".new-" + dead + "-0") << "left by a killed save";
    std::ofstream(path + ".new-" + dead + "-17") << "left by a killed save";

    VantryFormats formats;
    formats.add_builtins();
    EXPECT_TRUE(formats.write_file(path.c_str()));
    // Closing the write end lets the live child's read return, and waitpid reaps it.
    close(hold[1]);
    ASSERT_EQ(waitpid(running, nullptr, 0), running);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Afterwards the directory holds the kept names and the saved formats.cfg, nothing more.
    std::vector<std::string> expected = kept;
    expected.push_back("formats.cfg");
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(VantryFormatsTest, AnEmptyListEmptiesTheFile) {
    const std::string path = file("\"Old\",720,576,1,0,0,719,575\n");
    VantryFormats formats;
    ASSERT_TRUE(formats.read_file(path.c_str()));
    // remove refuses indices outside 0..count()-1 and returns true only for an existing entry.
    EXPECT_FALSE(formats.remove(1));
    EXPECT_FALSE(formats.remove(-1));
    ASSERT_TRUE(formats.remove(0));
    // Saving an empty list leaves an empty file; nothing built-in is written in its place.
    EXPECT_TRUE(formats.write_file(path.c_str()));
    EXPECT_EQ(contents(), "");
}

TEST_F(VantryFormatsTest, FindingFormats) {
    VantryFormats formats;
    formats.add_builtins();
    // A built-in format fixes no scale, so it matches whatever the scale is.
    EXPECT_EQ(formats.find(1920, 1080, 1.0, 0, 0, 1919, 1079, 37.5, 37.5), 2);
    // Index 4 is PAL Letterbox, matched by aspect 1.33333 and corners 0,85,719,490.
    EXPECT_EQ(formats.find(720, 576, 1.33333, 0, 85, 719, 490, 100, 100), 4);
    // No match returns 9, the number of built-ins and the place of Custom in the option list; an
    // aspect 1e-6 off and a height of 577 both miss.
    EXPECT_EQ(formats.find(720, 576, 1.33333 + 1e-6, 0, 85, 719, 490, 100, 100), 9);
    EXPECT_EQ(formats.find(720, 577, 1.33333, 0, 85, 719, 490, 100, 100), 9);
    // A format with its own scale matches only that scale; the last match wins.
    formats.add("HD 50", 1920, 1080, 1.0, 0, 0, 1919, 1079, 50, 50);
    formats.add("HD 50 again", 1920, 1080, 1.0, 0, 0, 1919, 1079, 50, 50);
    // Both added formats match; the later one, at index 10, is returned.
    EXPECT_EQ(formats.find(1920, 1080, 1.0, 0, 0, 1919, 1079, 50, 50), 10);
    // A scaleY of 50.1 matches neither added format, so the built-in HD at 2 is found.
    EXPECT_EQ(formats.find(1920, 1080, 1.0, 0, 0, 1919, 1079, 50, 50.1), 2);

    // A format with an empty name is listed as Unknown, just before Custom.
    formats.add("", 640, 480, 1.0, 0, 0, 639, 479, 1, 1);
    const std::string items = formats.option_list();
    EXPECT_EQ(items.substr(items.size() - 15), ",Unknown,Custom");
}

}  // namespace
