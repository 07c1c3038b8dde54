#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/VideoConversion.h"
#include "standin/StandinHost.h"
#include "video-packing/VideoPacking.h"

namespace {

struct Packed {
    unsigned cb, y0, cr, y1;
};

// The first pixel pair of the top line, read back in the shared layout.
Packed first_pair(const std::vector<uint8_t>& frame, bool ten_bits) {
    if (ten_bits) {
        return {video_packing::load10(&frame[0]), video_packing::load10(&frame[2]),
                video_packing::load10(&frame[4]), video_packing::load10(&frame[6])};
    }
    return {frame[0], frame[1], frame[2], frame[3]};
}

std::vector<uint8_t> convert(const _image_str* image, int format, int mode) {
    std::vector<uint8_t> frame(video_packing::pictureBytes(image->width, image->height,
                                                           format == QV_CONVERT_CBYCRY_10 ? 10 : 8),
                               0xEE);
    EXPECT_EQ(qv_convert_image_from_qv(image->width, image->height, 0, format, mode, frame.data(),
                                       image->flags, image->depth, image->pixels),
              0);
    return frame;
}

// Known colours in the four modes: the matrices of BT.601 and BT.709, video and full range.
TEST(VideoConversion, ColoursInEveryModeAndDepth) {
    const struct {
        std::vector<uint16_t> rgb;
        int mode;
        Packed eight;
        Packed ten;
    } cases[] = {
        {{0, 0, 0}, QV_CONVERT_601_VIDEO, {128, 16, 128, 16}, {512, 64, 512, 64}},
        {{65535, 65535, 65535}, QV_CONVERT_709_VIDEO, {128, 235, 128, 235}, {512, 940, 512, 940}},
        {{0, 0, 0}, QV_CONVERT_601_FULL, {128, 0, 128, 0}, {512, 0, 512, 0}},
        {{65535, 65535, 65535}, QV_CONVERT_709_FULL, {128, 255, 128, 255}, {512, 1023, 512, 1023}},
        // Red: 601 Y = 16 + 219 x 0.299, Cr at the top of its range.
        {{65535, 0, 0}, QV_CONVERT_601_VIDEO, {90, 81, 240, 81}, {361, 326, 960, 326}},
        // 709 red: Y = 16 + 219 x 0.2126.
        {{65535, 0, 0}, QV_CONVERT_709_VIDEO, {102, 63, 240, 63}, {409, 250, 960, 250}},
        // Blue in full range: Cb at the top, clipped to the largest sample.
        {{0, 0, 65535}, QV_CONVERT_601_FULL, {255, 29, 107, 29}, {1023, 117, 429, 117}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        standin::Image image = standin::make_image(4, 2, 3, 0x800);
        standin::fill(image.get(), c.rgb);
        for (bool ten : {false, true}) {
            const Packed got = first_pair(
                convert(image.get(), ten ? QV_CONVERT_CBYCRY_10 : QV_CONVERT_CBYCRY_8, c.mode),
                ten);
            const Packed& want = ten ? c.ten : c.eight;
            EXPECT_EQ(got.cb, want.cb) << ten;
            EXPECT_EQ(got.y0, want.y0) << ten;
            EXPECT_EQ(got.cr, want.cr) << ten;
            EXPECT_EQ(got.y1, want.y1) << ten;
        }
    }
}

// Lines go out top first whichever order the host stores them in; chroma is the pair's mean.
TEST(VideoConversion, LineOrderAndPairs) {
    for (unsigned flags : {0u, 0x800u}) {
        standin::Image image = standin::make_image(2, 2, 3, flags);
        standin::fill(image.get(), {0, 0, 0});
        const int top_row = flags ? 0 : 1;
        uint16_t* white = standin::pixel(image.get(), 1, top_row);
        white[0] = white[1] = white[2] = 65535;
        const std::vector<uint8_t> frame = convert(image.get(), QV_CONVERT_CBYCRY_8, 1);
        EXPECT_EQ(frame, (std::vector<uint8_t>{128, 16, 128, 235, 128, 16, 128, 16})) << flags;
    }
    // A grey image uses its one sample for all three colours.
    standin::Image grey = standin::make_image(2, 1, 1, 0);
    standin::fill(grey.get(), {65535});
    EXPECT_EQ(convert(grey.get(), QV_CONVERT_CBYCRY_8, 2),
              (std::vector<uint8_t>{128, 235, 128, 235}));
}

// A frame large enough to be split into bands converts exactly as its lines do one by one.
TEST(VideoConversion, BandsAgreeWithSingleLines) {
    const int width = 512;
    const int height = 257;
    standin::Image image = standin::make_image(width, height, 3, 0);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            uint16_t* p = standin::pixel(image.get(), x, row);
            p[0] = uint16_t(x * 128);
            p[1] = uint16_t(row * 255);
            p[2] = uint16_t((x * row) & 0xFFFF);
        }
    }
    const std::vector<uint8_t> frame = convert(image.get(), QV_CONVERT_CBYCRY_10, 2);
    const size_t line_bytes = size_t(width) * 4;
    for (int row = 0; row < height; ++row) {
        standin::Image line = standin::make_image(width, 1, 3, 0);
        std::memcpy(line->pixels, standin::pixel(image.get(), 0, row), size_t(width) * 6);
        const std::vector<uint8_t> alone = convert(line.get(), QV_CONVERT_CBYCRY_10, 2);
        // Stored row 0 is the bottom line.
        const size_t at = size_t(height - 1 - row) * line_bytes;
        ASSERT_TRUE(std::equal(alone.begin(), alone.end(), frame.begin() + at)) << row;
    }
}

TEST(VideoConversion, RefusesWhatItCannotConvert) {
    standin::Image image = standin::make_image(4, 2, 3, 0);
    std::vector<uint8_t> frame(64, 0xEE);
    const struct {
        int width, height, format, mode, depth;
        bool pixels;
    } cases[] = {
        {4, 2, 4, 0, 3, true}, {4, 2, 4, 5, 3, true}, {4, 2, 6, 1, 3, true},  {3, 2, 4, 1, 3, true},
        {0, 2, 4, 1, 3, true}, {4, 2, 4, 1, 0, true}, {4, 2, 4, 1, 3, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv_convert_image_from_qv(c.width, c.height, 0, c.format, c.mode, frame.data(), 0,
                                           c.depth, c.pixels ? image->pixels : nullptr),
                  -1);
    }
    EXPECT_EQ(frame, std::vector<uint8_t>(64, 0xEE));
}

}  // namespace
