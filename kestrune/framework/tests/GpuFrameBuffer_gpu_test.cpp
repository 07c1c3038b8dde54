/*
 * Exercises vandor::FrameBuffer and texture transfer against a live GL context from the GpuTest
 * fixture. Tests make rectangle textures through a helper that keeps them alive for the whole
 * test. They check frame buffer sizing and attachment limits, binding errors on an empty buffer,
 * and exact round trips of 16-bit samples through upload and mapped memory. They also check that
 * repeated read-backs leave the GL state as it was and make their buffers once, and rendering with
 * each flip. Where creation counts matter, log lines printed on stdout are captured and compared.
 */
#include "framework/GpuFrameBuffer.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/GpuTexture.h"
#include "framework/GpuTextureTransfer.h"
#include "framework/tests/support/GpuTest.h"

namespace {

using kestrune_test::GpuTest;
using ::testing::HasSubstr;

class FrameBufferTest : public GpuTest {
protected:
    // Each texture is owned by a unique_ptr in textures, so the returned reference stays valid
    // while later calls grow the vector. A creation failure is reported, but the texture is
    // returned anyway.
    vandor::Texture& texture(int32_t w, int32_t h, int32_t planes = 1) {
        textures.push_back(std::make_unique<vandor::Texture>(&context));
        vandor::Texture& made = *textures.back();
        EXPECT_FALSE(made.createWithPlanes(w, h, planes, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST,
                                           GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                         .isError());
        return made;
    }

    std::vector<std::unique_ptr<vandor::Texture>> textures;
};

TEST_F(FrameBufferTest, SizeIsTheLargestOfTheAttachedTextures) {
    vandor::FrameBuffer frameBuffer(&context);
    // Capture starts before the textures exist, so the creation message with both texture ids is
    // among the captured output.
    testing::internal::CaptureStdout();
    vandor::Texture& wide = texture(640, 480);
    vandor::Texture& tall = texture(320, 960);
    ASSERT_FALSE(frameBuffer.setTextures({&wide, &tall}).isError());
    EXPECT_THAT(
        testing::internal::GetCapturedStdout(),
        HasSubstr("[vandor::FrameBuffer] Created framebuffer " +
                  std::to_string(frameBuffer.state().frameBufferId) + " for 2 texture(s) " +
                  std::to_string(wide.getId()) + ", " + std::to_string(tall.getId()) + "\n"));
    // Width and height are each the largest over the attachments: 640 from the wide texture and
    // 960 from the tall one. That gives 640 by 960, although neither texture has that size.
    EXPECT_EQ(frameBuffer.state().width, 640);
    EXPECT_EQ(frameBuffer.state().height, 960);
    GLint bound = -1;
    // Attaching leaves no frame buffer bound; binding 0 is the default one.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(FrameBufferTest, AttachmentsAreChecked) {
    vandor::FrameBuffer frameBuffer(&context);
    const int32_t maximum = frameBuffer.state().maximumAttachments;
    ASSERT_GT(maximum, 0);
    std::vector<vandor::Texture*> all;
    for (int32_t i = 0; i < maximum; ++i) {
        all.push_back(&texture(8, 8));
    }
    EXPECT_FALSE(frameBuffer.setTextures(all).isError());
    all.push_back(&texture(8, 8));
    // One attachment past the hardware limit gives a message that names both the requested count
    // and the limit.
    EXPECT_EQ(frameBuffer.setTextures(all).getMsg(),
              "Error creating framebuffer.\n  - Could not attach " + std::to_string(maximum + 1) +
                  " textures to framebuffer. The hardware supports only " +
                  std::to_string(maximum) + " attachments.");
    EXPECT_EQ(frameBuffer.setTextures({}).getMsg(),
              "Error creating framebuffer.\n  - Could not assign empty texture list.");
    vandor::Texture empty(&context);
    // A texture that was constructed but never created is invalid. The message names it by its
    // index in the list, 1 here.
    EXPECT_EQ(frameBuffer.setTextures({&texture(8, 8), &empty}).getMsg(),
              "Error creating framebuffer.\n  - Could not assign texture 1. The texture is "
              "invalid.");
}

TEST_F(FrameBufferTest, ABufferWithoutTexturesCannotBeBound) {
    vandor::FrameBuffer frameBuffer(&context);
    EXPECT_EQ(frameBuffer.bindToUnit(0).getMsg(),
              "Error binding texture.\n  - Error binding framebuffer.\n  - Frame buffer is "
              "invalid.");
    EXPECT_EQ(frameBuffer.unbindFromUnit().getMsg(),
              "Error unbinding texture.\n  - Error unbinding framebuffer.\n  - Framebuffer is "
              "invalid.");
    // Failed binds do not raise the bind count.
    EXPECT_EQ(frameBuffer.bindCount(), 0);
}

// Host pixels with a value of their own in every sample.
std::vector<uint16_t> pattern(size_t samples) {
    std::vector<uint16_t> pixels(samples);
    for (size_t i = 0; i < samples; ++i) {
        // The cast keeps the low 16 bits of the shifted product.
        pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    }
    return pixels;
}

std::vector<uint16_t> readBack(vandor::Texture& texture) {
    void* mapped = nullptr;
    const ErrorValue mappedResult = vandor::mapMemory(texture, &mapped, vandor::PixelBufferRead);
    EXPECT_FALSE(mappedResult.isError()) << mappedResult.getMsg();
    // On a failed mapping an empty vector is returned, so the caller's comparison fails instead of
    // reading through a null pointer.
    if (mapped == nullptr) {
        return {};
    }
    const auto* begin = static_cast<const uint16_t*>(mapped);
    // Samples are 16-bit, so half the byte size is the sample count; for example, 7 by 5 with 3
    // planes gives 105 samples.
    std::vector<uint16_t> pixels(begin, begin + texture.getByteSize() / 2);
    EXPECT_FALSE(vandor::unmapMemory(texture, vandor::PixelBufferRead).isError());
    return pixels;
}

TEST_F(FrameBufferTest, UploadAndWriteMappingRoundTripSixteenBitSamplesExactly) {
    // Odd widths: host rows are tightly packed.
    for (int32_t planes : {1, 3, 4}) {
        vandor::Texture& uploaded = texture(7, 5, planes);
        const std::vector<uint16_t> pixels = pattern(7 * 5 * size_t(planes));
        ASSERT_FALSE(uploaded.upload(pixels.data()).isError());
        EXPECT_EQ(readBack(uploaded), pixels) << planes;

        vandor::Texture& written = texture(7, 5, planes);
        void* mapped = nullptr;
        ASSERT_FALSE(vandor::mapMemory(written, &mapped, vandor::PixelBufferWrite).isError());
        ASSERT_NE(mapped, nullptr);
        // The copy takes two bytes per sample, the same packed layout that upload takes.
        std::memcpy(mapped, pixels.data(), pixels.size() * 2);
        ASSERT_FALSE(vandor::unmapMemory(written, vandor::PixelBufferWrite).isError());
        EXPECT_EQ(readBack(written), pixels) << planes;
    }
}

// What a read-back could leave behind.
struct GlState {
    GLint attributes, clientAttributes, projection, modelView, frameBuffer, packBuffer,
        unpackBuffer, packAlignment, readBuffer, texture;
    // memcmp compares all ten GLint fields at once, and glState zeroes them first with s{}.
    bool operator==(const GlState& o) const { return std::memcmp(this, &o, sizeof(GlState)) == 0; }
};

GlState glState() {
    GlState s{};
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attributes);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &s.clientAttributes);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projection);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelView);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &s.frameBuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.unpackBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
    glGetIntegerv(GL_READ_BUFFER, &s.readBuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &s.texture);
    return s;
}

TEST_F(FrameBufferTest, HundredReadBacksLeaveTheGlStateAsItWas) {
    vandor::Texture& source = texture(9, 3, 3);
    const std::vector<uint16_t> pixels = pattern(9 * 3 * 3);
    ASSERT_FALSE(source.upload(pixels.data()).isError());
    testing::internal::CaptureStdout();
    const GlState before = glState();
    // Each of the 100 frames checks the pixels, the whole recorded GL state and the GL error flag,
    // so a leak shows at the frame where it happens.
    for (int frame = 0; frame < 100; ++frame) {
        ASSERT_EQ(readBack(source), pixels) << frame;
        ASSERT_TRUE(glState() == before) << frame;
        ASSERT_FALSE(vandor::getGlError().isError()) << frame;
    }
    // Every bind made by the read-backs was undone.
    EXPECT_EQ(source.getFrameBuffer().bindCount(), 0);
    // The frame buffer and the read buffer are made once.
    const std::string printed = testing::internal::GetCapturedStdout();
    // There are exactly two log lines for all 100 read-backs: the frame buffer and the READ pixel
    // buffer were each created on the first read-back and reused after that.
    EXPECT_EQ(printed, "[vandor::FrameBuffer] Created framebuffer " +
                           std::to_string(source.getFrameBuffer().state().frameBufferId) +
                           " for 1 texture(s) " + std::to_string(source.getId()) +
                           "\nCreated READ pixelbuffer " +
                           std::to_string(source.getReadPixelBuffer().state().bufferId) +
                           " for texture " + std::to_string(source.getId()) + "\n");
}

TEST_F(FrameBufferTest, AFailedMappingLeavesNoState) {
    vandor::Texture empty(&context);
    const GlState before = glState();
    // mapped starts non-null so the test can see the failed mapping write nullptr into it.
    void* mapped = &empty;
    EXPECT_THAT(vandor::mapMemory(empty, &mapped, vandor::PixelBufferRead).getMsg(),
                HasSubstr("Error mapping memory for READ."));
    EXPECT_EQ(mapped, nullptr);
    EXPECT_THAT(vandor::mapMemory(empty, &mapped, vandor::PixelBufferWrite).getMsg(),
                HasSubstr("Error mapping memory for WRITE."));
    EXPECT_TRUE(glState() == before);
}

TEST_F(FrameBufferTest, RenderDrawsTheTextureIntoABoundFrameBuffer) {
    vandor::Texture& source = texture(4, 3, 1);
    const std::vector<uint16_t> pixels = pattern(12);
    ASSERT_FALSE(source.upload(pixels.data()).isError());
    // In the flip value, bit 1 mirrors rows and bit 0 mirrors columns, so 3 does both.
    const struct {
        int32_t flip;
        bool rows;
        bool columns;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
    for (const auto& c : cases) {
        vandor::Texture& target = texture(4, 3, 1);
        {
            // render draws while scoped_bind binds the target's frame buffer, and the block closes
            // before the read-back.
            vandor::scoped_bind bound(target.getFrameBuffer());
            ASSERT_FALSE(source.render(0, c.flip).isError());
        }
        std::vector<uint16_t> expected(12);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Each expected pixel (x, y) comes from the mirrored source position; with rows
                // flipped, row 0 of the target takes row 2 of the source.
                expected[size_t(y) * 4 + x] =
                    pixels[size_t(c.rows ? 2 - y : y) * 4 + (c.columns ? 3 - x : x)];
            }
        }
        EXPECT_EQ(readBack(target), expected) << c.flip;
    }
}

}  // namespace
