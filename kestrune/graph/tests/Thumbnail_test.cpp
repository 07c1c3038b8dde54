/*
 * Checks the thumbnail maker and the 16-bit JPEG writer end to end. Each test writes files into a
 * temporary folder and decodes them back with the djpeg command-line tool. It then compares the
 * pixels with the 16-bit source shifted down to 8 bits. gradient() builds images whose first
 * channel ramps across columns and second down rows, with any further channels flat, so every
 * scaled pixel has a predictable value. The failure cases compare exact error texts, including the
 * file path and the source size. The tests need djpeg on the path.
 */
#include "graph/Thumbnail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/tests/TempFiles.h"
#include "graph/SarthImgWriteFileOp.h"

namespace {

using Brovik::ImgAlignment;
using Image = Brovik::img<unsigned short>;
using kestrune_test::TempFolder;

// One allocator shared by every image built in this file.
const Oxel::Memory::StandardMemAllocator heap;

// An image decoded by an outside decoder.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel
    // Pixels are interleaved row by row, three bytes each: (60, 128, 0) in a 256-wide image is
    // byte (60*256+128)*3 = 46464.
    int at(int y, int x, int channel) const { return rgb[size_t((y * width + x) * 3 + channel)]; }
};

Decoded decodeWithDjpeg(const std::string& path) {
    Decoded decoded;
    // The path is single-quoted for the shell. With -pnm, djpeg writes a PNM image to its standard
    // output, which the pipe reads.
    const std::string command = "djpeg -pnm '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return decoded;
    }
    int maxValue = 0;
    char magic[3] = {};
    // %2s stores at most two characters plus the terminator in magic[3]. Anything other than a P6
    // header with a maximum of 255 is recorded as a failure, leaving width and height as read and
    // rgb empty.
    if (fscanf(pipe, "%2s %d %d %d", magic, &decoded.width, &decoded.height, &maxValue) != 4 ||
        std::string(magic) != "P6" || maxValue != 255) {
        ADD_FAILURE() << "djpeg gave no RGB image for " << path;
    } else {
        // Consumes the single whitespace byte that separates the PPM header from the raster;
        // without it, every byte would be shifted by one.
        fgetc(pipe);
        decoded.rgb.resize(size_t(decoded.width) * size_t(decoded.height) * 3);
        EXPECT_EQ(fread(decoded.rgb.data(), 1, decoded.rgb.size(), pipe), decoded.rgb.size());
    }
    // pclose gives djpeg's exit status, so a decode error shows up even when some bytes were read.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return decoded;
}

// Red rises along the rows, green down the columns, blue is flat.
Image gradient(int32_t colors, int32_t rows, int32_t cols) {
    Image image(colors, rows, cols, ImgAlignment(), heap);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            // c runs 0..cols-1, so the ramp spans 0..65535; cols and rows must be at least 2 to
            // avoid dividing by zero. For 2048 columns, c = 1023 gives 1023*65535/2047 = 32751.
            image.color(0)(r, c) = static_cast<unsigned short>(c * 65535 / (cols - 1));
            image.color(1)(r, c) = static_cast<unsigned short>(r * 65535 / (rows - 1));
            for (int32_t k = 2; k < colors; ++k) {
                // Channel 2 is 0x9000, channel 3 0xA000, channel 4 0xB000; the tests check 0x90
                // after JPEG and 0xA000 after scaling.
                image.color(k)(r, c) = static_cast<unsigned short>(0x9000 + 0x1000 * (k - 2));
            }
        }
    }
    return image;
}

TEST(ThumbnailTest, FrameThumbnailIsAJpegFileOfTheScaledImage) {
    const TempFolder folder;
    const Image source = gradient(3, 1080, 2048);
    // Frame number 7 names the file thumbnail7.jpg in the given folder.
    ASSERT_FALSE(Brovik::writeFrameThumbnail(source, 256, folder.path(), 7).isError());

    Image expected;
    ASSERT_FALSE(Brovik::makeThumbnail(expected, 256, source).isError());
    ASSERT_EQ(expected.cols(), 256);
    // The width becomes 256 and the height keeps the aspect ratio: 1080*256/2048 = 135.
    ASSERT_EQ(expected.rows(), 135);

    const Decoded decoded = decodeWithDjpeg(folder.file("thumbnail7.jpg"));
    ASSERT_EQ(decoded.width, 256);
    ASSERT_EQ(decoded.height, 135);
    // Quality 100 on smooth ramps: within a few steps of sample >> 8.
    int worst = 0;
    for (int y = 0; y < 135; ++y) {
        for (int x = 0; x < 256; ++x) {
            for (int k = 0; k < 3; ++k) {
                const int want = expected.color(k)(y, x) >> 8;
                worst = std::max(worst, std::abs(decoded.at(y, x, k) - want));
            }
        }
    }
    EXPECT_LE(worst, 3);
    // Column 128 of 256 sits mid-ramp, so red is about 128; blue is the flat 0x9000, whose upper
    // byte is 0x90.
    EXPECT_NEAR(decoded.at(60, 128, 0), 128, 3);
    EXPECT_NEAR(decoded.at(60, 128, 2), 0x90, 3);
}

TEST(ThumbnailTest, SizesColoursAndFailures) {
    Image thumbnail;
    ASSERT_FALSE(Brovik::makeThumbnail(thumbnail, 256, gradient(3, 1080, 2048)).isError());
    // toString lists colours, then columns, then rows: 3 channels, 256 wide, 135 high.
    EXPECT_EQ(thumbnail.toString(), "[3][256][135]");
    EXPECT_EQ(thumbnail.alignment(), ImgAlignment(64, 16, 0, 8, 1));

    // A smaller source is enlarged; five colours give four.
    ASSERT_FALSE(Brovik::makeThumbnail(thumbnail, 64, gradient(5, 20, 32)).isError());
    // A 32x20 source sized to 64 gives 64 columns and 40 rows, and only four of its five channels
    // are kept.
    EXPECT_EQ(thumbnail.toString(), "[4][64][40]");
    // Channel 3 is flat at 0xA000 in the source, so scaling keeps it within 4 steps.
    EXPECT_NEAR(thumbnail.color(3)(20, 30), 0xA000, 4);

    struct Case {
        int32_t colors;
        int32_t size;
        std::string message;
    };
    // Two channels are too few, and a size of 0 or below is refused. The message gives the source
    // as columns x rows (32x20).
    const Case failures[] = {
        {2, 256, "Hi-res image needs at least 3 color channels to create a thumbnail image."},
        {3, 0, "Failed: <ParamErr>  thumbnail of size 0 from a 32x20 image is not possible"},
        {3, -4, "Failed: <ParamErr>  thumbnail of size -4 from a 32x20 image is not possible"},
    };
    for (const Case& c : failures) {
        Image destination = gradient(3, 4, 4);
        const ErrorValue result =
            Brovik::makeThumbnail(destination, c.size, gradient(c.colors, 20, 32));
        EXPECT_EQ(result.getMsg(), c.message);
        // On failure the destination is emptied, even though it held a 3-channel 4x4 image before
        // the call.
        EXPECT_EQ(destination.colors(), 0);
        EXPECT_EQ(destination.rows(), 0);
    }
    Image destination;
    // An empty folder string is refused before anything is written, and the message names the
    // frame number.
    EXPECT_EQ(Brovik::writeFrameThumbnail(gradient(3, 20, 32), 8, "", 3).getMsg(),
              "Failed: <ParamErr>  no output folder given for the thumbnail of frame 3");
}

class JpegWriterTest : public ::testing::Test {
protected:
    // Quality defaults to 100; name is taken relative to the temporary folder.
    ErrorValue write(const Image& image, const std::string& name, int32_t quality = 100) {
        Brovik::SarthImgWriteFileOpJpeg<unsigned short> writer;
        writer.setInput(&image);
        writer.quality = quality;
        return writer.write(folder.file(name));
    }
    TempFolder folder;
};

TEST_F(JpegWriterTest, GreyPlaneAndUpperByteOfEachSample) {
    Image grey(1, 16, 24, ImgAlignment(), heap);
    // 0x12FF shows that only the upper byte is kept: the result is 0x12, not 0x13 as rounding
    // would give.
    grey.color(0).fill(0x12FF);
    ASSERT_FALSE(write(grey, "grey.jpg").isError());
    const Decoded decoded = decodeWithDjpeg(folder.file("grey.jpg"));
    ASSERT_EQ(decoded.width, 24);
    ASSERT_EQ(decoded.height, 16);
    for (size_t i = 0; i < decoded.rgb.size(); ++i) {
        ASSERT_EQ(decoded.rgb[i], 0x12) << i;
    }

    // The fourth colour is ignored.
    Image four(4, 16, 16, ImgAlignment(), heap);
    // Each channel has FF in its low byte, so truncation shows again. Channel 3 at 0xFFFF would
    // stand out in the decoded colours if it were used.
    four.color(0).fill(0x40FF);
    four.color(1).fill(0x80FF);
    four.color(2).fill(0xC0FF);
    four.color(3).fill(0xFFFF);
    // A name without an extension gets ".jpg" added, so the file is read back as four.jpg.
    ASSERT_FALSE(write(four, "four").isError());
    const Decoded rgb = decodeWithDjpeg(folder.file("four.jpg"));
    EXPECT_NEAR(rgb.at(8, 8, 0), 0x40, 1);
    EXPECT_NEAR(rgb.at(8, 8, 1), 0x80, 1);
    EXPECT_NEAR(rgb.at(8, 8, 2), 0xC0, 1);
}

TEST_F(JpegWriterTest, FileNamesQualitiesAndChannelCounts) {
    Image grey(1, 8, 8, ImgAlignment(), heap);
    grey.color(0).fill(0x8000);
    ASSERT_FALSE(write(grey, "plain.jpg").isError());
    // Only a lower-case ".jpg" is kept as it is: "upper.JPG" becomes upper.JPG.jpg and "bare"
    // becomes bare.jpg.
    ASSERT_FALSE(write(grey, "upper.JPG").isError());
    ASSERT_FALSE(write(grey, "bare").isError());
    EXPECT_FALSE(kestrune_test::readBytes(folder.file("plain.jpg")).empty());
    EXPECT_FALSE(kestrune_test::readBytes(folder.file("upper.JPG.jpg")).empty());
    EXPECT_FALSE(kestrune_test::readBytes(folder.file("bare.jpg")).empty());

    const std::string name = folder.file("q.jpg");
    struct Case {
        int32_t quality;
        int32_t colors;
        std::string message;
    };
    // Quality must lie in 0..100 and channel counts must be ones JPEG supports; each message
    // starts with the full path and then indents the reason.
    const Case cases[] = {
        {101, 1,
         "failed to write JPEG file '" + name +
             "'\n  - invalid jpeg quality value 101 (must be 0..100)"},
        {-1, 1,
         "failed to write JPEG file '" + name +
             "'\n  - invalid jpeg quality value -1 (must be 0..100)"},
        {90, 2,
         "failed to write JPEG file '" + name + "'\n  - unsupported number of channels for JPEG."},
    };
    for (const Case& c : cases) {
        Image image(c.colors, 8, 8, ImgAlignment(), heap);
        EXPECT_EQ(write(image, "q.jpg", c.quality).getMsg(), c.message);
    }
    const std::string missing = folder.file("none/x.jpg");
    // Writing into a folder that does not exist yields three nested messages, each naming the same
    // path.
    EXPECT_EQ(write(grey, "none/x.jpg").getMsg(),
              "failed to write JPEG file '" + missing + "'\n  - Failed to open file '" + missing +
                  "'.\n  - failed to open Jpeg file '" + missing + "'");
}

}  // namespace
