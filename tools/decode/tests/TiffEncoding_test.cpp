#include "TiffEncoding.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <tiffio.h>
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

// A `width` x `height` image of sampleAt's samples into `image`: false when
// there is no memory for it.
bool fillImage(ZariRar::RgbImageData& image, int width, int height) {
    if (image.allocPlanarImage(height, width, 0).isError()) {
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image.pix(c, y, x) = sampleAt(c, y, x);
            }
        }
    }
    return true;
}

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long statusKib(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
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

// The image as libtiff writes it into a file of its own, row after row,
// seeking where it needs: the TIFF the tool has always written.
bool writeThroughLibtiff(const std::string& path, const ZariRar::RgbImageData& image) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    const int width = image.width();
    const struct {
        uint32_t tag;
        uint32_t value;
    } fields[] = {{TIFFTAG_IMAGEWIDTH, uint32_t(width)},
                  {TIFFTAG_IMAGELENGTH, uint32_t(image.height())},
                  {TIFFTAG_SAMPLESPERPIXEL, 3},
                  {TIFFTAG_BITSPERSAMPLE, 16},
                  {TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT},
                  {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB},
                  {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG},
                  {TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT},
                  {TIFFTAG_COMPRESSION, COMPRESSION_NONE}};
    bool good = true;
    for (const auto& field : fields) {
        good = good && TIFFSetField(tiff, field.tag, field.value) == 1;
    }
    // The strip's rows follow from the fields above.
    good = good && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
    std::vector<uint16_t> row(size_t(3) * size_t(width));
    for (int y = 0; good && y < image.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                row[size_t(3) * x + c] = image.channelData(c).pix(y, x);
            }
        }
        good = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    good = TIFFWriteDirectory(tiff) == 1 && good;
    TIFFClose(tiff);
    return good;
}

// The TIFF reaches the file in offset order, with no write past the file's end
// and no seek back over what was written: through a descriptor that puts
// every write at the file's end, wherever its offset is, the file is the same
// TIFF as through an ordinary one. And in large writes: at most 16 for
// 1365 x 768, where each of its 8 KiB strips written alone took hundreds. Its
// bytes are exactly those libtiff writes by itself: for strips of many rows
// and of one, a last strip of fewer rows, rows longer than a MiB, a single
// pixel.
TEST(TiffEncodingTest, WritesInFileOrderAndInLargeWrites) {
    const struct {
        int width;
        int height;
    } sizes[] = {{1, 1},   {2, 1},      {64, 48},    {100, 100},   {227, 128},
                 {455, 7}, {1365, 768}, {1366, 769}, {1920, 1081}, {180000, 3}};
    DecodeTestSupport::TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ZariRar::RgbImageData image;
        ASSERT_TRUE(fillImage(image, size.width, size.height));
        long writes = 0;
        ASSERT_EQ(writeFile(folder / "plain.tif", 0, image, writes), 0);
        ASSERT_EQ(writeFile(folder / "appended.tif", O_APPEND, image, writes), 0);
        if (writes >= 0) {
            EXPECT_LE(writes, 16);
        }
        const std::string plain = fileText(folder / "plain.tif");
        EXPECT_TRUE(fileText(folder / "appended.tif") == plain) << plain.size() << " bytes";
        ASSERT_TRUE(writeThroughLibtiff(folder / "libtiff.tif", image));
        const std::string libtiff = fileText(folder / "libtiff.tif");
        EXPECT_EQ(plain.size(), libtiff.size());
        EXPECT_TRUE(plain == libtiff);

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

// Beside the image the writer holds a piece of rows and the file's layout,
// never a second copy of the image: the TIFF of a 48 MiB image raises the
// process's peak resident memory by less than 8 MiB.
TEST(TiffEncodingTest, HoldsLittleMemoryBesideTheImage) {
    ZariRar::RgbImageData image;
    ASSERT_TRUE(fillImage(image, 4096, 2048));
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(sink, 0);
    {
        // From here the peak is the memory resident now.
        std::ofstream peak("/proc/self/clear_refs");
        peak << "5" << std::flush;
        if (!peak) {
            ::close(sink);
            GTEST_SKIP() << "the system keeps the peak resident memory from its start";
        }
    }
    const long before = statusKib("VmRSS");
    const int result = KestruneDecode::writeTiffStream(sink, image);
    const long peak = statusKib("VmHWM");
    ::close(sink);
    EXPECT_EQ(result, 0);
    ASSERT_GT(before, 0);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak - before, 8L << 10)
        << "KiB beside the image, " << (48L << 10) << " KiB of samples";
}

}  // namespace
