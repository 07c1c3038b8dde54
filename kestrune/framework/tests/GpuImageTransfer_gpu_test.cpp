/*
 * Checks that image samples survive the trip from a padded TransferImage into a GPU texture and
 * back. The fixture builds images whose samples all differ and flattens images row by row without
 * padding, so two images compare by their samples alone. The tests follow prepareTextureFor, then
 * uploadImage, then downloadImage or mapMemory, and check the plane count chosen, the reuse of a
 * texture that still fits, and the refusal of unsupported channel counts and mismatched sizes.
 */
#include "framework/GpuImageTransfer.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "framework/GpuTexture.h"
#include "framework/GpuTextureTransfer.h"
#include "framework/tests/support/GpuTest.h"

namespace {

using kestrune_test::GpuTest;
using vandor::TransferImage;

class ImageTransferTest : public GpuTest {
protected:
    // Rows padded to the default alignment; every sample has a value of its own.
    TransferImage image(int32_t colors, int32_t rows, int32_t cols) const {
        TransferImage made(colors, rows, cols, Brovik::ImgAlignment(64, 16, 0, 8, 1), allocator);
        for (int32_t c = 0; c < colors; ++c) {
            for (int32_t y = 0; y < rows; ++y) {
                for (int32_t x = 0; x < cols; ++x) {
                    // The sum is built in int, and multiplying by the unsigned literal makes it
                    // unsigned, so it wraps modulo 2^32. Shifting right by 16 keeps the top 16
                    // bits, which always fit an unsigned short.
                    made.color(c)(y, x) = static_cast<unsigned short>(
                        ((c * 7919 + y * 104729 + x * 1299709) * 2654435761u) >> 16);
                }
            }
        }
        return made;
    }

    // Appends only the cols() real samples of each row, colour by colour, so padding never enters
    // a comparison. For example, three colours of 5 x 13 give 195 values.
    static std::vector<unsigned short> samples(const TransferImage& from) {
        std::vector<unsigned short> all;
        for (int32_t c = 0; c < from.colors(); ++c) {
            for (int32_t y = 0; y < from.rows(); ++y) {
                all.insert(all.end(), from.color(c).row(y), from.color(c).row(y) + from.cols());
            }
        }
        return all;
    }

    // Used for every image that the fixture and the tests build.
    Oxel::Memory::StandardMemAllocator allocator;
};

TEST_F(ImageTransferTest, UploadThenDownloadGivesTheSameSamples) {
    for (int32_t colors : {1, 3}) {
        const TransferImage source = image(colors, 5, 13);
        // Thirteen columns must leave padding at the end of each row; otherwise the test would not
        // show that padding is skipped on upload and download.
        ASSERT_GT(source.color(0).padding(), 0u);
        vandor::Texture texture(&context);
        ASSERT_FALSE(vandor::prepareTextureFor(texture, &context, source).isError());
        // Three colours are stored in four planes, and one colour in one.
        EXPECT_EQ(texture.getPlanes(), colors == 1 ? 1 : 4);
        ASSERT_FALSE(vandor::uploadImage(source, texture).isError());
        // Built with the same size as the source, because a download into a differently sized
        // image is refused.
        TransferImage back(colors, 5, 13, Brovik::ImgAlignment(64, 16, 0, 8, 1), allocator);
        const ErrorValue downloaded = vandor::downloadImage(texture, back);
        ASSERT_FALSE(downloaded.isError()) << downloaded.getMsg();
        // Streams the colour count so that a failure names the case.
        EXPECT_EQ(samples(back), samples(source)) << colors;
    }
}

TEST_F(ImageTransferTest, ThreeColoursTravelWithAnOpaqueFourthComponent) {
    const TransferImage source = image(3, 2, 3);
    vandor::Texture texture(&context);
    ASSERT_FALSE(vandor::prepareTextureFor(texture, &context, source).isError());
    ASSERT_FALSE(vandor::uploadImage(source, texture).isError());
    void* mapped = nullptr;
    // The mapped buffer holds four interleaved 16-bit components per texel, row after row.
    ASSERT_FALSE(vandor::mapMemory(texture, &mapped, vandor::PixelBufferRead).isError());
    const auto* texels = static_cast<const unsigned short*>(mapped);
    // For the 2 x 3 image, i / 3 is the row and i % 3 the column. For example, i = 5 is pixel (1,
    // 2), held at texels 20 to 23.
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(texels[i * 4 + 0], source.color(0)(i / 3, i % 3));
        EXPECT_EQ(texels[i * 4 + 2], source.color(2)(i / 3, i % 3));
        // The fourth component is filled with the full 16-bit value.
        EXPECT_EQ(texels[i * 4 + 3], 65535);
    }
    // The buffer is unmapped before the texture is read again.
    ASSERT_FALSE(vandor::unmapMemory(texture, vandor::PixelBufferRead).isError());
    // One channel of a four-plane texture is its first component.
    TransferImage first(1, 2, 3, Brovik::ImgAlignment(), allocator);
    ASSERT_FALSE(vandor::downloadImage(texture, first).isError());
    // Checks the last pixel, so the whole single-channel row stride is exercised.
    EXPECT_EQ(first.color(0)(1, 2), source.color(0)(1, 2));
}

TEST_F(ImageTransferTest, TheTextureIsKeptWhileTheImageFits) {
    vandor::Texture texture(&context);
    ASSERT_FALSE(vandor::prepareTextureFor(texture, &context, image(3, 4, 4)).isError());
    // The copy shares the texture, so it can show whether later calls reuse or replace it.
    const vandor::Texture held = texture;
    ASSERT_FALSE(vandor::prepareTextureFor(texture, &context, image(3, 4, 4)).isError());
    // Same size and channel count: prepareTextureFor keeps the existing texture.
    EXPECT_EQ(texture.getId(), held.getId());
    // One colour needs one plane instead of four, so a new texture is made.
    ASSERT_FALSE(vandor::prepareTextureFor(texture, &context, image(1, 4, 4)).isError());
    EXPECT_NE(texture.getId(), held.getId());
    // Replacing the texture only dropped this handle's share, so the copy still holds the old
    // four-plane texture.
    EXPECT_TRUE(held.isValid());
    EXPECT_EQ(held.getPlanes(), 4);
}

TEST_F(ImageTransferTest, UnsupportedChannelCountsAreRefused) {
    vandor::Texture texture(&context);
    EXPECT_EQ(vandor::prepareTextureFor(texture, &context, image(2, 4, 4)).getMsg(),
              "Error creating texture.\n  - Error choosing internal pixel format.\n  - Unhandled "
              "color plane count (color planes: 2, bytes per color: 2)");
    // A default-constructed image has no channels and is refused before any GPU work.
    EXPECT_EQ(vandor::uploadImage(TransferImage(), texture).getMsg(),
              "Image has zero color channels");

    // prepareTextureFor picks only one or four planes, so a three-plane texture has to be made
    // directly to reach this download error.
    vandor::Texture threePlanes(&context);
    ASSERT_FALSE(threePlanes
                     .createWithPlanes(4, 4, 3, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_NEAREST,
                                       GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                     .isError());
    TransferImage back(3, 4, 4, Brovik::ImgAlignment(), allocator);
    EXPECT_EQ(vandor::downloadImage(threePlanes, back).getMsg(),
              "Unsupported number of color channels 3");
    // Sizes must agree: nothing is written past the image.
    vandor::Texture small(&context);
    ASSERT_FALSE(vandor::prepareTextureFor(small, &context, image(1, 2, 2)).isError());
    // A 4 x 4 image does not fit the 2 x 2 texture, so the upload is refused.
    EXPECT_TRUE(vandor::uploadImage(image(1, 4, 4), small).isError());
    TransferImage large(1, 4, 4, Brovik::ImgAlignment(), allocator);
    EXPECT_TRUE(vandor::downloadImage(small, large).isError());
}

}  // namespace
