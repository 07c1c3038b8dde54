#include "TiffOutput.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"

namespace {

using DecodeTestSupport::fileText;

class TiffOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path.empty());
        std::string reason;
        ASSERT_TRUE(out.open(folder.path, reason)) << reason;
        ASSERT_FALSE(image.allocPlanarImage(48, 64, 0).isError());
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < 48; ++y) {
                for (int x = 0; x < 64; ++x) {
                    image.pix(c, y, x) = static_cast<unsigned short>(1000 * c + 64 * y + x);
                }
            }
        }
    }
    std::vector<std::string> entries() const { return folder.entries(""); }
    DecodeTestSupport::TemporaryFolder folder;
    KestruneDecode::OutputFolder out;
    ZariRar::RgbImageData image;
};

bool samplesMatch(const std::string& path, const ZariRar::RgbImageData& image) {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples;
    if (!DecodeTestSupport::readTiff(path, width, height, samples) || int(width) != image.width() ||
        int(height) != image.height()) {
        return false;
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (samples[(size_t(y) * width + x) * 3 + c] !=
                    image.channelData(c).pix(int(y), int(x))) {
                    return false;
                }
            }
        }
    }
    return true;
}

TEST_F(TiffOutputTest, WritesTheWholeImageUnderTheUmask) {
    const std::string path = folder / "image.tif";
    ASSERT_EQ(KestruneDecode::writeTiff(out, "image.tif", image), "");
    EXPECT_TRUE(samplesMatch(path, image));
    EXPECT_EQ(entries(), std::vector<std::string>{"image.tif"});
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

// Another writer's file beside the target (a fixed temporary name would be
// shared) is neither truncated nor moved.
TEST_F(TiffOutputTest, LeavesAnotherWritersFileAlone) {
    const std::string path = folder / "image.tif";
    const std::string other = path + ".partial";
    std::ofstream(other) << "another writer's picture";
    ASSERT_EQ(KestruneDecode::writeTiff(out, "image.tif", image), "");
    EXPECT_EQ(fileText(other), "another writer's picture");
    EXPECT_TRUE(samplesMatch(path, image));
}

// A full disk is a write error with the system's reason; the temporary file
// does not stay behind, and an earlier output of the name is kept.
TEST_F(TiffOutputTest, FailedWritesLeaveNothingAndNameTheTarget) {
    const std::string path = folder / "image.tif";
    std::ofstream(path) << "earlier output";
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    for (const rlim_t limit : {rlim_t(0), rlim_t(4096)}) {
        rlimit lowered = saved;
        lowered.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
        const std::string result = KestruneDecode::writeTiff(out, "image.tif", image);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        EXPECT_EQ(result, "cannot write " + path + ": File too large");
        EXPECT_EQ(entries(), std::vector<std::string>{"image.tif"}) << limit;
        EXPECT_EQ(fileText(path), "earlier output");
    }
    std::signal(SIGXFSZ, previous);

    const std::string taken = folder / "taken.tif";
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    EXPECT_EQ(KestruneDecode::writeTiff(out, "taken.tif", image),
              "cannot write " + taken + ": Is a directory");
    EXPECT_EQ(entries(), (std::vector<std::string>{"image.tif", "taken.tif"}));
}

// A folder whose path leaves room for the final name only: the temporary
// file's longer name is made relative to the folder, so the whole path the
// system takes for the target is writable.
TEST_F(TiffOutputTest, WritesEveryPathTheSystemTakes) {
    const std::string name = "x.tif";
    // The longest path the system takes.
    const size_t longest = PATH_MAX - 1;
    const std::string deep = DecodeTestSupport::deepFolder(folder.path, longest - 1 - name.size());
    ASSERT_FALSE(deep.empty());
    const std::string path = deep + "/" + name;
    ASSERT_EQ(path.size(), longest);
    KestruneDecode::OutputFolder deepOut;
    std::string reason;
    ASSERT_TRUE(deepOut.open(deep, reason)) << reason;
    ASSERT_EQ(KestruneDecode::writeTiff(deepOut, name, image), "");
    EXPECT_TRUE(samplesMatch(path, image));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(deep)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{name});
}

// Every name the folder takes is writable: the temporary file beside it never
// needs a longer name than the folder allows, and long names that begin alike
// stay apart. A name one byte longer than the folder takes is refused as such.
TEST_F(TiffOutputTest, WritesEveryNameTheFolderTakes) {
    const long limit = ::pathconf(folder.path.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 30);
    const size_t longest = size_t(limit) - 4;  // the stem of a name of `limit` bytes
    std::vector<std::string> written;
    for (const size_t stem : {longest - 20, longest - 5, longest - 1, longest}) {
        const std::string name = std::string(stem - 1, 'a') + "b.tif";
        EXPECT_EQ(KestruneDecode::writeTiff(out, name, image), "") << stem;
        EXPECT_TRUE(samplesMatch(folder / name, image)) << stem;
        written.push_back(name);
    }
    // Two of the longest names, one picture each.
    const std::string twin = std::string(longest - 1, 'a') + "c.tif";
    ZariRar::RgbImageData other;
    ASSERT_FALSE(other.allocPlanarImage(8, 16, 0).isError());
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                other.pix(c, y, x) = static_cast<unsigned short>(7 * c + y + x);
            }
        }
    }
    EXPECT_EQ(KestruneDecode::writeTiff(out, twin, other), "");
    EXPECT_TRUE(samplesMatch(folder / twin, other));
    EXPECT_TRUE(samplesMatch(folder / written.back(), image));
    written.push_back(twin);
    std::sort(written.begin(), written.end());
    EXPECT_EQ(entries(), written);

    const std::string tooLong = std::string(longest + 1, 'a') + ".tif";
    EXPECT_EQ(KestruneDecode::writeTiff(out, tooLong, image),
              "cannot write " + (folder / tooLong) + ": File name too long");
    EXPECT_EQ(entries(), written);
}

}  // namespace
