/*
 * Tests how DeBayerLUT parses text into three 16-bit tables and how it finds and refuses LUT
 * files. The parse cases fill the tables through a helper and read each entry back across the
 * three planes. The file cases point HX_LUT_PATH at a temporary folder through a scoped guard and
 * check the exact failure messages. Guards nest, and each one restores the value that was there
 * when it was made.
 */
#include "nodes/bayer/DeBayerLUT.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>

#include "core/tests/AnswerWithin.h"
#include "core/tests/TempFiles.h"
#include "core/tests/ThrownMessage.h"

namespace {

using Entry = std::array<uint16_t, 3>;

Entry entryOf(const std::vector<uint16_t>& tables, size_t i) {
    // The tables are three planes of kEntries values laid end to end, and entry i takes the value
    // at i from each plane.
    return {tables[i], tables[DeBayerLUT::kEntries + i], tables[2 * DeBayerLUT::kEntries + i]};
}

// Parsed over tables left from an earlier parse, so every case also shows
// that no entry of the old tables survives.
std::vector<uint16_t> parse(const std::string& text) {
    std::vector<uint16_t> tables(3 * DeBayerLUT::kEntries, 0xABCD);
    DeBayerLUT::parse(text.data(), text.size(), tables);
    return tables;
}

TEST(DeBayerLUT, ParsesLinesOfThreeNumbers) {
    // A single line also fills the last entry, so entries past the text repeat the last parsed
    // line. Text after the third number on a line is ignored. The third number may come from the
    // next line, as in '5 6\n7 8 9'. 70000 wraps to 70000 - 65536 = 4464, '-5' reads as 5, and a
    // missing number is 0.
    const struct {
        const char* text;
        Entry first;
        Entry last;
    } cases[] = {
        {"1 2 3", {1, 2, 3}, {1, 2, 3}},
        {"10,20,30 extra 40\n", {10, 20, 30}, {10, 20, 30}},
        {"5 6\n7 8 9\n", {5, 6, 7}, {5, 6, 7}},
        {"70000 -5 x", {4464, 5, 0}, {4464, 5, 0}},
        {"", {0, 0, 0}, {0, 0, 0}},
        {"\x01\xff\x80", {0, 0, 0}, {0, 0, 0}},
        {"1 1 1\r\n\r\n2 2 2\r3 3 3", {1, 1, 1}, {3, 3, 3}},
    };
    // Streaming k after each check names the failing case.
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
        const auto& c = cases[k];
        const std::vector<uint16_t> tables = parse(c.text);
        ASSERT_EQ(tables.size(), 3 * DeBayerLUT::kEntries);
        EXPECT_EQ(entryOf(tables, 0), c.first) << k;
        EXPECT_EQ(entryOf(tables, DeBayerLUT::kEntries - 1), c.last) << k;
    }
    // '\r\n', a blank line and a lone '\r' each end a line, and the blank line adds no entry, so
    // entry 1 is 2 2 2.
    const std::vector<uint16_t> entries = parse("1 1 1\r\n\r\n2 2 2\r3 3 3");
    EXPECT_EQ(entryOf(entries, 1), (Entry{2, 2, 2}));
    // A run of digits too long for 32 bits: the accumulator wraps, never overflows.
    uint32_t accumulator = 0;
    const std::string digits(5000, '7');
    for (char d : digits) {
        accumulator = accumulator * 10u + static_cast<uint32_t>(d - '0');
    }
    // Only the low 16 bits of the wrapped value reach the table, and the two numbers after the
    // long run still parse.
    EXPECT_EQ(entryOf(parse(digits + " 2 3"), 0),
              (Entry{static_cast<uint16_t>(accumulator & 0xFFFF), 2, 3}));
}

TEST(DeBayerLUT, ReadsAtMost65536Lines) {
    std::string text;
    for (int i = 0; i < 70000; ++i) {
        text += std::to_string(i) + " " + std::to_string(i + 1) + " 7\n";
    }
    const std::vector<uint16_t> tables = parse(text);
    EXPECT_EQ(entryOf(tables, 0), (Entry{0, 1, 7}));
    EXPECT_EQ(entryOf(tables, 65535), (Entry{65535, 0, 7}));
    EXPECT_EQ(entryOf(tables, 1234), (Entry{1234, 1235, 7}));
}

// Sets or unsets the folder variable for one test and restores it after.
class LutFolderVariable {
public:
    // The flag is kept apart from the text, so a variable set to an empty value is restored as
    // set, not removed.
    explicit LutFolderVariable(const char* value) {
        if (const char* old = std::getenv("HX_LUT_PATH")) {
            old_ = old;
            hadValue_ = true;
        }
        if (value == nullptr) {
            unsetenv("HX_LUT_PATH");
        } else {
            setenv("HX_LUT_PATH", value, 1);
        }
    }
    // Guards in one scope are destroyed in reverse order, so nested guards unwind back to the
    // value before the first.
    ~LutFolderVariable() {
        if (hadValue_) {
            setenv("HX_LUT_PATH", old_.c_str(), 1);
        } else {
            unsetenv("HX_LUT_PATH");
        }
    }

private:
    std::string old_;
    bool hadValue_ = false;
};

TEST(DeBayerLUT, FindsFilesByNameThenInTheFolder) {
    kestrune_test::TempFolder folder;
    folder.write("lut.txt", "1 2 3\n4 5 6\n");
    const LutFolderVariable variable(folder.path().c_str());
    EXPECT_EQ(DeBayerLUT::GetLUTPath(), folder.path() + "/");

    // The three names differ only in folder. The last two are expected to load through the folder
    // by their final path part, while getFileName still reports each name as passed.
    for (const std::string& name :
         {folder.file("lut.txt"), std::string("lut.txt"), std::string("elsewhere/lut.txt")}) {
        DeBayerLUT lut;
        EXPECT_FALSE(lut.LoadLUTFile(name).isError()) << name;
        ASSERT_TRUE(lut.hasTables()) << name;
        EXPECT_EQ(lut.entry(2, 1), 6) << name;
        // Index 65535 lies past the file's two lines and holds the last line's first value, 4.
        EXPECT_EQ(lut.entry(0, 65535), 4) << name;
        EXPECT_EQ(lut.getFileName(), name);
    }
}

TEST(DeBayerLUT, FailuresNameTheLastPathTried) {
    kestrune_test::TempFolder folder;
    folder.write("empty.txt", "");
    {
        const LutFolderVariable unset(nullptr);
        EXPECT_EQ(DeBayerLUT::GetLUTPath(), "");
        DeBayerLUT lut;
        try {
            // The cast drops the returned result, and ADD_FAILURE runs only when nothing was
            // thrown.
            static_cast<void>(lut.LoadLUTFile("missing/x.txt"));
            ADD_FAILURE() << "no failure";
        } catch (const ErrorValue& failure) {
            EXPECT_EQ(failure.getMsg(),
                      "LoadLUT failed.\n  - Error loading 'missing/x.txt': No such file or "
                      "directory");
            EXPECT_EQ(failure.getErrorCode(), DeBayerLUT::kNoFolderCode);
        }
        // A failed load leaves no tables but still records the requested name.
        EXPECT_FALSE(lut.hasTables());
        EXPECT_EQ(lut.getFileName(), "missing/x.txt");
    }
    const LutFolderVariable set(folder.path().c_str());
    DeBayerLUT lut;
    // With the folder set, the message names the folder path, the last one tried, and not
    // 'a/b.txt'.
    EXPECT_EQ(kestrune_test::thrownMessage([&] { static_cast<void>(lut.LoadLUTFile("a/b.txt")); }),
              "LoadLUT failed.\n  - Error loading '" + folder.path() +
                  "/b.txt': No such file or directory");
    EXPECT_EQ(kestrune_test::thrownMessage(
                  [&] { static_cast<void>(lut.LoadLUTFile(folder.file("empty.txt"))); }),
              "LoadLUT failed.\n  - Error loading '" + folder.path() + "/empty.txt': it is empty");
    // A long folder value is used whole.
    const std::string longFolder = folder.path() + "/" + std::string(300, 'd');
    // 300 extra characters check that GetLUTPath keeps the value at full length.
    const LutFolderVariable longValue(longFolder.c_str());
    EXPECT_EQ(DeBayerLUT::GetLUTPath(), longFolder + "/");
}

// A FIFO nobody writes to would keep the open waiting for ever, a device such
// as /dev/zero never ends, and no LUT file is larger than the bound: each is
// refused at once, before anything is read.
TEST(DeBayerLUT, RefusesWhatIsNoLutFileAtOnce) {
    kestrune_test::TempFolder folder;
    const std::string fifo = folder.file("fifo.txt");
    // Nothing opens the FIFO for writing, so an open that waits for a writer would not return.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: it takes no room on the disk.
    const std::string large = folder.write("large.txt", "");
    // One byte past kMaxFileBytes is the smallest size that must be refused.
    ASSERT_EQ(::truncate(large.c_str(), off_t(DeBayerLUT::kMaxFileBytes + 1)), 0);
    const LutFolderVariable unset(nullptr);
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {"/dev/zero", "it is a device, not a regular file"},
        {folder.path(), "it is a folder, not a regular file"},
        {large, "it has " + std::to_string(DeBayerLUT::kMaxFileBytes + 1) +
                    " bytes, more than a debayer LUT file can hold (" +
                    std::to_string(DeBayerLUT::kMaxFileBytes) + ")"},
    };
    for (const auto& c : cases) {
        // Each case runs under answerWithin with a one-second limit, which every refusal must
        // meet.
        const std::string answer =
            kestrune_test::answerWithin(std::chrono::seconds(1), [&]() -> std::string {
                DeBayerLUT lut;
                return kestrune_test::thrownMessage(
                    [&] { static_cast<void>(lut.LoadLUTFile(c.name)); });
            });
        EXPECT_EQ(answer, "LoadLUT failed.\n  - Error loading '" + c.name + "': " + c.reason);
    }
}

TEST(DeBayerLUT, BackslashFoldersGetABackslash) {
    const LutFolderVariable variable("C:\\luts");
    // A folder value written with backslashes gets a backslash separator.
    EXPECT_EQ(DeBayerLUT::GetLUTPath(), "C:\\luts\\");
    DeBayerLUT lut;
    // The same join drops 'x/' and puts the backslash before 'y.txt'.
    EXPECT_EQ(kestrune_test::thrownMessage([&] { static_cast<void>(lut.LoadLUTFile("x/y.txt")); }),
              "LoadLUT failed.\n  - Error loading 'C:\\luts\\y.txt': No such file or directory");
}

}  // namespace
