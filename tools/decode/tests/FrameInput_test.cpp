/*
 * Tests readFrameFile: a regular file comes back whole in the byte vector, and a missing path
 * fails with a "cannot open:" message carrying the system's reason. A FIFO, a folder or a device
 * is refused with a message naming its kind, and without blocking. Each test works in its own
 * temporary folder from the fixture.
 */
#include "FrameInput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"

namespace {

class FrameInputTest : public ::testing::Test {
protected:
    // An empty path means the temporary folder could not be made, so the test stops here.
    void SetUp() override { ASSERT_FALSE(folder.path.empty()); }
    DecodeTestSupport::TemporaryFolder folder;
};

TEST_F(FrameInputTest, ReadsARegularFileWhole) {
    FILE* file = std::fopen((folder / "frame").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::vector<unsigned char> written(10000, 0x5a);
    std::fwrite(written.data(), 1, written.size(), file);
    std::fclose(file);
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(KestruneDecode::readFrameFile(folder / "frame", bytes, error)) << error;
    EXPECT_EQ(bytes, written);
    // Only the error text is checked after the failure; `bytes` still holds the first read.
    EXPECT_FALSE(KestruneDecode::readFrameFile(folder / "missing", bytes, error));
    EXPECT_EQ(error, "cannot open: No such file or directory");
}

// A FIFO nobody writes to would block an ordinary open for reading forever.
TEST_F(FrameInputTest, RefusesWhatIsNotARegularFileAtOnce) {
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0700), 0);
    const struct {
        std::string path;
        const char* error;
    } cases[] = {{fifo, "is a FIFO, not a frame file"},
                 {folder / "sub", "is a folder, not a frame file"},
                 {"/dev/null", "is a device, not a frame file"}};
    for (const auto& c : cases) {
        // The read runs on its own thread, so a blocking open can be timed out instead of hanging
        // the test.
        auto reading = std::async(std::launch::async, [&c] {
            std::vector<unsigned char> bytes;
            std::string error;
            const bool read = KestruneDecode::readFrameFile(c.path, bytes, error);
            return read ? std::string("read") : error;
        });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Free the blocked reader so the test can end.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << c.path << " blocked";
        }
        // get() waits for the reader even after a timeout, so the case still reports what it
        // returned.
        EXPECT_EQ(reading.get(), c.error) << c.path;
    }
}

}  // namespace
