#include "TiffEncoding.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"

namespace {

using DecodeTestSupport::fileText;

// The write calls the calling thread has made, as the kernel counts them, or
// -1 where it keeps no count.
long threadWrites() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == "syscw:") {
            return value;
        }
    }
    return -1;
}

uint16_t sampleAt(int c, int y, int x) {
    return static_cast<uint16_t>(977 * c + 131 * y + 7 * x);
}

// The TIFF of a `width` x `height` image written to a new file at `path`,
// opened with `flags` besides O_WRONLY | O_CREAT | O_TRUNC: writeTiffStream's
// answer, and the writes it made in `writes`.
int writeFile(const std::string& path, int flags, const ZariRar::RgbImageData& image,
              long& writes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | flags, 0644);
    if (fd < 0) {
        return errno;
    }
    const long before = threadWrites();
    const int result = KestruneDecode::writeTiffStream(fd, image);
    writes = before >= 0 ? threadWrites() - before : -1;
    ::close(fd);
    return result;
}

// The TIFF reaches the file in offset order, with no write past the file's end
// and no seek back over what was written: through a descriptor that puts
// every write at the file's end, wherever its offset is, the file is the same
// TIFF as through an ordinary one. And in large writes: at most 16 for
// 1365 x 768, where each of its 8 KiB strips written alone took hundreds.
TEST(TiffEncodingTest, WritesInFileOrderAndInLargeWrites) {
    const struct {
        int width;
        int height;
    } sizes[] = {{1, 1}, {64, 48}, {227, 128}, {1365, 768}};
    DecodeTestSupport::TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ZariRar::RgbImageData image;
        ASSERT_FALSE(image.allocPlanarImage(size.height, size.width, 0).isError());
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    image.pix(c, y, x) = sampleAt(c, y, x);
                }
            }
        }
        long writes = 0;
        ASSERT_EQ(writeFile(folder / "plain.tif", 0, image, writes), 0);
        ASSERT_EQ(writeFile(folder / "appended.tif", O_APPEND, image, writes), 0);
        if (writes >= 0) {
            EXPECT_LE(writes, 16);
        }
        const std::string plain = fileText(folder / "plain.tif");
        EXPECT_TRUE(fileText(folder / "appended.tif") == plain) << plain.size() << " bytes";

        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint16_t> samples;
        ASSERT_TRUE(DecodeTestSupport::readTiff(folder / "plain.tif", width, height, samples));
        ASSERT_EQ(width, uint32_t(size.width));
        ASSERT_EQ(height, uint32_t(size.height));
        size_t wrong = 0;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    wrong += samples[(size_t(y) * size.width + x) * 3 + c] != sampleAt(c, y, x);
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
