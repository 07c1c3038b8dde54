/*
 * Tests vandor::Texture on a live context. Copies of a texture share one GL texture, and only the
 * last handle deletes it. The tests also cover the checks done before creation, the choice of
 * internal and external formats by plane count and bit depth, and the sizing of 3D textures.
 * Further tests cover the filter override for named vendors, nested unit bindings, and the reading
 * and clearing of pending GL errors. createRectangle makes linear-filtered rectangle textures,
 * clamped unless told otherwise.
 */
#include "framework/GpuTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/tests/support/GpuTest.h"

namespace {

using kestrune_test::GpuTest;
using kestrune_test::HeadlessGpuContext;

using TextureTest = GpuTest;

ErrorValue createRectangle(vandor::Texture& texture, int32_t w, int32_t h, int32_t planes,
                           uint32_t wrapS = GL_CLAMP_TO_EDGE, uint32_t wrapT = GL_CLAMP_TO_EDGE) {
    return texture.createWithPlanes(w, h, planes, GL_TEXTURE_RECTANGLE_ARB, GL_LINEAR, GL_LINEAR,
                                    wrapS, wrapT);
}

TEST_F(TextureTest, CopiesShareTheTextureAndTheLastDeletesIt) {
    // Captures the creation, dump and destruction messages, so their order and count can be
    // compared.
    testing::internal::CaptureStdout();
    uint32_t id = 0;
    {
        vandor::Texture texture(&context);
        ASSERT_FALSE(createRectangle(texture, 8, 4, 3).isError());
        id = texture.getId();
        {
            vandor::Texture copy(texture);
            EXPECT_EQ(copy.getId(), id);
            copy.dump("copy");
        }
        // Destroying the copy did not delete the shared GL texture.
        EXPECT_TRUE(glIsTexture(id));
        vandor::Texture other(&context);
        other = texture;
        // Replacing texture with an empty one only drops its share, so other keeps the GL texture
        // alive.
        texture = vandor::Texture(&context);
        EXPECT_FALSE(texture.isValid());
        EXPECT_TRUE(other.isValid());
        EXPECT_TRUE(glIsTexture(id));
    }
    // Once every handle has gone, the GL name has been deleted.
    EXPECT_FALSE(glIsTexture(id));
    const std::string n = std::to_string(id);
    // One creation line, a dump showing two holders, and exactly one destruction line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Created texture " + n +
                  " (width: 8, height: 4, planes: 3) [internal: RGB 16-Bit int, external: RGB "
                  "unsigned short]\n"
                  "copy - vandor::TextureStorage [ref count 2]\n"
                  "[vandor::Gpu] Destroying Texture " +
                  n + ".\n");
}

TEST_F(TextureTest, CreationIsCheckedBeforeAnythingIsMade) {
    const struct {
        int32_t planes;
        uint32_t target;
        uint32_t minFilter;
        uint32_t wrapS;
        uint32_t wrapT;
        const char* message;
    } cases[] = {
        {2, GL_TEXTURE_2D, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
         "Error creating texture.\n  - Error choosing internal pixel format.\n  - Unhandled color "
         "plane count (color planes: 2, bytes per color: 2)"},
        {3, GL_TEXTURE_RECTANGLE_ARB, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT,
         "Error creating texture.\n  - Error creating texture (0 x 0 Int: RGB 16-Bit int Ext: RGB "
         "unsigned short).\n  - GL_TEXTURE_RECTANGLE_ARB and repeated wrapping is not supported "
         "on most gfx hardware."},
        {3, GL_TEXTURE_1D, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
         "Error creating texture.\n  - Error creating texture (0 x 0 Int: RGB 16-Bit int Ext: RGB "
         "unsigned short).\n  - Unknown texture format."},
        {3, GL_TEXTURE_2D, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
         "Error creating texture.\n  - Error creating texture (0 x 0 Int: RGB 16-Bit int Ext: RGB "
         "unsigned short).\n  - Unknown filter type."},
    };
    for (const auto& c : cases) {
        vandor::Texture texture(&context);
        const ErrorValue result = texture.createWithPlanes(4, 4, c.planes, c.target, c.minFilter,
                                                           GL_LINEAR, c.wrapS, c.wrapT);
        EXPECT_EQ(result.getMsg(), c.message);
        // Each refusal happens before anything is made, leaving the texture invalid with id 0.
        EXPECT_FALSE(texture.isValid());
        EXPECT_EQ(texture.getId(), 0u);
    }
    // Repeat wrapping is accepted on GL_TEXTURE_2D, unlike on rectangle textures.
    vandor::Texture repeated(&context);
    EXPECT_FALSE(
        repeated
            .createWithPlanes(4, 4, 3, GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT)
            .isError());
    // The uniform name is derived from the GL id.
    EXPECT_EQ(repeated.getUniformName(), "uTex" + std::to_string(repeated.getId()));
    // A texture can be created only once.
    EXPECT_EQ(createRectangle(repeated, 4, 4, 3).getMsg(),
              "Error creating texture.\n  - Texture has already been created.");

    GLint maximum = 0;
    // Asks the driver for its own limit, so one beyond it must be refused with both sizes named.
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &maximum);
    vandor::Texture huge(&context);
    EXPECT_NE(createRectangle(huge, maximum + 1, 4, 1)
                  .getMsg()
                  .find(std::to_string(maximum) +
                        " is the maximum width or height for a texture this GPU is supporting. "
                        "Requested " +
                        std::to_string(maximum + 1) + " x 4."),
              std::string::npos);
}

TEST_F(TextureTest, FormatsByPlanesAndDepth) {
    const struct {
        int32_t planes;
        int32_t bits;
        uint32_t internal;
        const char* internalName;
        uint32_t external;
        uint32_t type;
        int32_t bytesPerPixel;
    } cases[] = {
        {1, 8, GL_RED, "1-Channel 8-Bit int", GL_RED, GL_UNSIGNED_BYTE, 1},
        {1, 16, GL_R16, "1-Channel 16-Bit int", GL_RED, GL_UNSIGNED_SHORT, 2},
        {1, 32, GL_LUMINANCE32F_ARB, "Unknown", GL_RED, GL_FLOAT, 4},
        {3, 12, GL_RGB16, "RGB 16-Bit int", GL_RGB, GL_UNSIGNED_SHORT, 6},
        {3, 32, GL_RGB32F_ARB, "RGB 32-Bit float", GL_RGB, GL_FLOAT, 12},
        {4, 1, GL_RGBA8, "RGBA 8-Bit int", GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {4, 64, GL_RGBA32F_ARB, "RGBA 32-Bit float", GL_RGBA, GL_FLOAT, 16},
    };
    for (const auto& c : cases) {
        vandorTextureInternalFormat internal;
        vandorTextureExternalFormat external;
        // Bit depths are rounded to a supported component size. For example, 12 bits becomes
        // 16-bit int, 1 bit becomes 8-bit, and 64 bits becomes 32-bit float.
        ASSERT_FALSE(internal.choose(c.planes, c.bits).isError());
        ASSERT_FALSE(external.choose(c.planes, c.bits).isError());
        EXPECT_EQ(internal.format, c.internal);
        // name() has no text for the single-channel float format, so it reports "Unknown".
        EXPECT_EQ(vandorTextureInternalFormat::name(internal.format), c.internalName);
        EXPECT_EQ(external.format, c.external);
        EXPECT_EQ(external.type, c.type);
        // The plane count times the bytes per component. For example, 3 x 2 = 6 and 4 x 4 = 16.
        EXPECT_EQ(external.bytesPerPixel(), c.bytesPerPixel);
        vandor::Texture texture(&context);
        EXPECT_FALSE(texture
                         .create(5, 3, internal, external, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST,
                                 GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                         .isError())
            << c.internalName;
        // 5 x 3 = 15 pixels times the bytes per pixel.
        EXPECT_EQ(texture.getByteSize(), 15 * c.bytesPerPixel);
    }
    vandorTextureExternalFormat external;
    // Five planes have no format.
    EXPECT_EQ(external.choose(5, 16).getMsg(),
              "Error choosing external pixel format.\n  - Unhandled color plane count (color "
              "planes: 5, bytes per color: 2)");
}

TEST_F(TextureTest, ThreeDimensionalTexturesAreCubes) {
    vandor::Texture texture(&context);
    ASSERT_FALSE(texture
                     .createWithPlanes(16, 4, 1, GL_TEXTURE_3D, GL_LINEAR, GL_LINEAR,
                                       GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                     .isError());
    // The width gives every edge: 16 x 16 x 16 = 4096 texels of 2 bytes each. The height of 4
    // shows in neither the size nor the depth.
    EXPECT_EQ(texture.getByteSize(), 4096 * 2);
    glBindTexture(GL_TEXTURE_3D, texture.getId());
    GLint depth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
    glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_EQ(depth, 16);
}

TEST_F(TextureTest, VendorsWithBrokenFilteringGetNearestFilters) {
    const struct {
        const char* vendor;
        GLint filter;
    } cases[] = {{"AMD", GL_NEAREST}, {"ATI Technologies", GL_NEAREST}, {"amd", GL_LINEAR}};
    for (const auto& c : cases) {
        // A context that reports the given vendor string.
        HeadlessGpuContext vendor(c.vendor);
        vandor::Texture texture(&vendor);
        ASSERT_FALSE(createRectangle(texture, 4, 4, 1).isError());
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture.getId());
        GLint minFilter = 0;
        GLint magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, &magFilter);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
        EXPECT_EQ(minFilter, c.filter) << c.vendor;
        EXPECT_EQ(magFilter, c.filter) << c.vendor;
    }
}

TEST_F(TextureTest, NestedBindingsBindInOpenGlOnce) {
    vandor::Texture texture(&context);
    ASSERT_FALSE(createRectangle(texture, 4, 4, 1).isError());
    // Reads the rectangle binding of unit 2, then returns the active unit to 0.
    auto boundOnUnit2 = [] {
        glActiveTextureARB(GL_TEXTURE2);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
        glActiveTextureARB(GL_TEXTURE0);
        return static_cast<uint32_t>(bound);
    };
    ASSERT_FALSE(texture.bindToUnit(2).isError());
    ASSERT_FALSE(texture.bindToUnit(2).isError());
    // Refused while the texture is open on unit 2.
    EXPECT_TRUE(texture.bindToUnit(3).isError());
    EXPECT_EQ(boundOnUnit2(), texture.getId());
    ASSERT_FALSE(texture.unbindFromUnit().isError());
    // The first unbind only closes the nested bind, so the GL binding stays.
    EXPECT_EQ(boundOnUnit2(), texture.getId());
    ASSERT_FALSE(texture.unbindFromUnit().isError());
    EXPECT_EQ(boundOnUnit2(), 0u);
    // The binding work leaves no GL error pending.
    EXPECT_FALSE(vandor::getGlError().isError());
}

TEST_F(TextureTest, PendingGlErrorIsReadAndCleared) {
    // Not a valid enum, so GL records an invalid-enum error.
    glEnable(0xFFFF);
    EXPECT_EQ(vandor::getGlError().getMsg(), "GL_ERROR: Invalid enum");
    // Reading the error also clears it.
    EXPECT_FALSE(vandor::getGlError().isError());
    // glEnd without a matching glBegin records an error, which checkGlError throws as an
    // ErrorValue.
    glEnd();
    EXPECT_THROW(vandor::checkGlError(), ErrorValue);
}

}  // namespace
