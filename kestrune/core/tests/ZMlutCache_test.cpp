/*
 * Checks ZMlutCache<unsigned short> as seen through ZMlut::readFile with CACHE_ON: which names it
 * keeps, that a hit never opens the file, how a cached table of another shape is refused or
 * adopted, and that failed reads and a disabled cache go to disk. Each test enables the cache and
 * TearDown disables it again. Files live in a per-test TempFolder. Changing a file on disk after a
 * read is how the tests tell a cache hit from a fresh read.
 */
#include "core/ZMlutCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/LogCapture.h"
#include "core/tests/TempFiles.h"

namespace {

using Lut16 = ZMlut<unsigned short>;
using Cache16 = ZMlutCache<unsigned short>;
using kestrune_test::TempFolder;

class ZMlutCacheTest : public ::testing::Test {
protected:
    void SetUp() override { Cache16::setEnabled(true); }
    void TearDown() override { Cache16::setEnabled(false); }

    static kestrune_test::CaptureOutput& capture() { return kestrune_test::sharedCapture(); }

    // One-channel tables of four entries, all holding `value`.
    std::string writeLut(const std::string& name, unsigned short value) {
        // Each line is an index followed by a value, for indices 0 to 3.
        std::string text;
        for (int i = 0; i < 4; ++i) {
            text += std::to_string(i) + " " + std::to_string(value) + "\n";
        }
        return folder_.write(name, text);
    }

    // The value a 1 x 4 read through the cache gives, or -1 when it fails.
    static int readThroughCache(const std::string& path) {
        Lut16 lut(1, 4);
        if (lut.readFile(path, Lut16::FILE_AUTOMATIC, Lut16::CACHE_ON).isError()) {
            return -1;
        }
        // Entry 3 is the last of the four, and every entry holds the same value.
        return lut.channel(0)[3];
    }

    TempFolder folder_;
};

TEST_F(ZMlutCacheTest, KeepsTheSixteenMostRecentNames) {
    std::vector<std::string> paths;
    for (int n = 0; n < 17; ++n) {
        paths.push_back(
            writeLut("lut" + std::to_string(n) + ".lut", static_cast<unsigned short>(n)));
        EXPECT_EQ(readThroughCache(paths.back()), n);
    }
    // New contents on disk show only where the cache has to read the file.
    for (int n = 0; n < 17; ++n) {
        writeLut("lut" + std::to_string(n) + ".lut", static_cast<unsigned short>(100 + n));
    }
    // Seventeen names were read, so the oldest, lut0, was dropped. lut16 and lut1 still give their
    // first values, while lut0 is read from disk again and gives 100.
    EXPECT_EQ(readThroughCache(paths[16]), 16);
    EXPECT_EQ(readThroughCache(paths[1]), 1);
    EXPECT_EQ(readThroughCache(paths[0]), 100);
}

TEST_F(ZMlutCacheTest, HitDoesNotTouchTheFile) {
    const std::string path = writeLut("once.lut", 7);
    EXPECT_EQ(readThroughCache(path), 7);
    // With the file gone, only the cache can still answer 7.
    ASSERT_EQ(remove(path.c_str()), 0);
    EXPECT_EQ(readThroughCache(path), 7);
}

TEST_F(ZMlutCacheTest, HitOfAnotherDepthFailsAndClears) {
    const std::string path = writeLut("four.lut", 9);
    EXPECT_EQ(readThroughCache(path), 9);

    Lut16 lut(1, 8);
    lut.setValue(0, 0, 5);
    lut.setName("mine");
    capture().take();
    // The cached table has 4 entries and lut wants 8. Without auto-adjusting the copy fails, and
    // lut loses its name and its entries.
    EXPECT_FALSE(Cache16::instance().copyLutData(&lut, path, false));
    EXPECT_EQ(lut.name(), "");
    EXPECT_EQ(lut.channel(0)[0], 0);
    bool logged = false;
    // take drains the captured log lines; the earlier take kept older lines out of this search.
    for (const std::string& line : capture().take()) {
        logged = logged ||
                 kestrune_test::body(line) == "ZMlutCache<T>::copyLutData: Error reading lut '" +
                                                  path + "': Expected 8 entries, but has 4..";
    }
    EXPECT_TRUE(logged);

    Lut16 wrongChannels(3, 4);
    // A wrong channel count is refused the same way.
    EXPECT_FALSE(Cache16::instance().copyLutData(&wrongChannels, path, false));

    Lut16 adjusted(3, 8);
    // With auto-adjusting, the table takes the cached shape of 1 channel and 4 entries instead of
    // failing.
    ASSERT_TRUE(Cache16::instance().copyLutData(&adjusted, path, true));
    EXPECT_EQ(adjusted.channels(), 1u);
    EXPECT_EQ(adjusted.depth(), 4u);
    EXPECT_EQ(adjusted.channel(0)[3], 9);
}

TEST_F(ZMlutCacheTest, FailedReadAddsNoEntry) {
    const std::string path = folder_.write("broken.lut", "0 1\n0 2\n");
    Lut16 lut(1, 4);
    // Index 0 appears twice, so the read fails without changing the depth.
    const ErrorValue result = lut.readFile(path, Lut16::FILE_AUTOMATIC, Lut16::CACHE_ON);
    EXPECT_EQ(result.getMsg(), "ZMlut<T>::readFile: Cannot read lut '" + path + "'.");
    EXPECT_EQ(lut.depth(), 4u);
    writeLut("broken.lut", 3);
    // The good file is now read from disk, which shows the failed read left no entry behind.
    EXPECT_EQ(readThroughCache(path), 3);
}

TEST_F(ZMlutCacheTest, SwitchedOffReadsFromDisk) {
    const std::string path = writeLut("off.lut", 1);
    EXPECT_EQ(readThroughCache(path), 1);
    writeLut("off.lut", 2);
    // Disabling after the first read leaves the entry unused, so the new value is read.
    Cache16::setEnabled(false);
    EXPECT_EQ(readThroughCache(path), 2);
}

}  // namespace
