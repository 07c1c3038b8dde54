/*
 * Tests vandor::Shader on a live context: building programs from three source texts, carrying
 * driver compile logs into errors, caching uniform locations, and drawing full passes. The first
 * source is the geometry stage and the third the fragment stage. The helper drawn compiles a
 * fragment shader, lets the caller set uniforms, runs drawPass into a new 16-bit rectangle
 * texture, and maps that texture to read the pixels back. fillTexel makes one-texel inputs. The
 * drawing tests check which texture units samplers read from, the GLSL made from a colour matrix,
 * and the GLSL that a 1D LUT generates for lookups.
 */
#include "framework/GpuShader.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/GpuLut1D.h"
#include "framework/GpuPass.h"
#include "framework/GpuResource.h"
#include "framework/GpuTexture.h"
#include "framework/GpuTextureTransfer.h"
#include "framework/tests/support/GpuTest.h"

namespace {

using kestrune_test::GpuTest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using ShaderTest = GpuTest;

TEST_F(ShaderTest, EmptySourcesMakeNoProgram) {
    vandor::Shader shader(&context);
    // With every source empty, apply succeeds without a program, and the shader still counts as
    // created.
    ASSERT_FALSE(shader.apply("", "", "").isError());
    EXPECT_EQ(shader.getProgram(), 0u);
    EXPECT_TRUE(shader.state().created);
}

TEST_F(ShaderTest, ACompileErrorCarriesTheDriverLog) {
    vandor::Shader shader(&context);
    // The missing semicolon after the vec4 makes the fragment stage fail to compile.
    const ErrorValue result = shader.apply("", "", "void main() { gl_FragColor = vec4(1.0) }");
    EXPECT_THAT(result.getMsg(),
                StartsWith("Error applying shader.\n  - Error compiling fragment shader.\n  - "));
    EXPECT_THAT(result.getMsg(), HasSubstr("error"));
    // A failed apply leaves the shader not created.
    EXPECT_FALSE(shader.state().created);
    // Geometry stages need an extension this driver may lack; a refusal names the stage.
    if (glProgramParameteriEXT == nullptr) {
        EXPECT_THAT(shader.apply("void main() {}", "", "").getMsg(),
                    HasSubstr("Error compiling geometry shader."));
    }
}

TEST_F(ShaderTest, UnusedUniformsAreCachedAsMinusOne) {
    vandor::Shader shader(&context);
    ASSERT_FALSE(
        shader.apply("", "", "uniform float used; void main() { gl_FragColor = vec4(used); }")
            .isError());
    EXPECT_EQ(shader.getUniformLocation("unused"), -1);
    // A name the program lacks is stored as -1 as well, so later lookups skip the query.
    EXPECT_EQ(shader.state().uniformLocations.at("unused"), -1);
    EXPECT_GE(shader.getUniformLocation("used"), 0);
    testing::internal::CaptureStdout();
    const uint32_t program = shader.getProgram();
    // Assigning a new shader releases the old program, which prints the destruction line with its
    // id.
    shader = vandor::Shader(&context);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[vandor::Gpu] Destroying Shader " + std::to_string(program) + ".\n");
}

// Draws `fragment` into a new 16-bit texture of the given size and reads it
// back; prepare runs on the program before the pass.
std::vector<uint16_t> drawn(vandor::GpuContext& context, const std::string& fragment,
                            std::vector<vandor::Texture*> inputs, int32_t w, int32_t h,
                            int32_t planes,
                            const std::function<void(vandor::Shader&)>& prepare = {}) {
    vandor::Shader shader(&context);
    const ErrorValue applied = shader.apply("", "", fragment);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and this helper returns
    // a value.
    EXPECT_FALSE(applied.isError()) << applied.getMsg();
    // Runs before the pass so that uniforms set here are in place when drawPass draws.
    if (prepare) {
        prepare(shader);
    }
    vandor::Texture target(&context);
    EXPECT_FALSE(target
                     .createWithPlanes(w, h, planes, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST,
                                       GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                     .isError());
    vandor::drawPass(shader, inputs, target);
    void* mapped = nullptr;
    EXPECT_FALSE(vandor::mapMemory(target, &mapped, vandor::PixelBufferRead).isError());
    const auto* begin = static_cast<const uint16_t*>(mapped);
    // The cast to size_t keeps the element count from overflowing int. For example, 256 x 256 x 1
    // gives 65,536 values.
    std::vector<uint16_t> pixels(begin, begin + size_t(w) * h * planes);
    EXPECT_FALSE(vandor::unmapMemory(target, vandor::PixelBufferRead).isError());
    return pixels;
}

// A 1x1 single-plane rectangle texture holding value.
void fillTexel(vandor::Texture& texture, uint16_t value) {
    ASSERT_FALSE(texture
                     .createWithPlanes(1, 1, 1, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_NEAREST,
                                       GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                     .isError());
    void* mapped = nullptr;
    ASSERT_FALSE(vandor::mapMemory(texture, &mapped, vandor::PixelBufferWrite).isError());
    *static_cast<uint16_t*>(mapped) = value;
    ASSERT_FALSE(vandor::unmapMemory(texture, vandor::PixelBufferWrite).isError());
}

TEST_F(ShaderTest, DrawPassReadsTheImageSamplerFromUnitZeroAndLeavesTheOthers) {
    vandor::Texture image(&context);
    vandor::Texture table(&context);
    fillTexel(image, 1000);
    fillTexel(table, 2000);
    const std::string fragment =
        "uniform sampler2DRect u_sImage; uniform sampler2DRect table; void main() { "
        "gl_FragColor = vec4(texture2DRect(u_sImage, vec2(0.5)).r, texture2DRect(table, "
        "vec2(0.5)).r, 0.0, 1.0); }";
    // Both samplers read unit 1 before the pass; the pass moves the image's only.
    const auto prepare = [](vandor::Shader& shader) {
        // Keeps the program bound while the uniforms are set, and unbinds it at the end of the
        // lambda.
        vandor::scoped_bind bound(shader);
        shader.setUniform(vandor::kImageSampler, 1);
        shader.setUniform("table", 1);
    };
    // 1000 can only come from the image moved to unit 0, and 2000 from the table still read on
    // unit 1. Three planes drop the alpha.
    EXPECT_EQ(drawn(context, fragment, {&image, &table}, 1, 1, 3, prepare),
              (std::vector<uint16_t>{1000, 2000, 0}));
}

TEST_F(ShaderTest, MatrixTextAppliesTheRowsToTheColour) {
    vandorMatrix matrix;
    // Rows are given in text order. toGlsl then yields "c *= mat3(...)", so each output component
    // is the dot product of c with one row of the text.
    ASSERT_FALSE(matrix.setContent("0.5 0.25 0\n0 0 1\n0.125 0.125 0.125").isError());
    const std::string fragment = "void main() { vec3 c = vec3(" + vandor::glslNumber(0.8) + ", " +
                                 vandor::glslNumber(0.4) + ", " + vandor::glslNumber(0.2) + "); " +
                                 matrix.toGlsl("c") + " gl_FragColor = vec4(c, 1.0); }";
    const std::vector<uint16_t> pixel = drawn(context, fragment, {}, 1, 1, 3);
    // Worked values: 0.4 + 0.1 = 0.5, then 0.2, then 0.125 x 1.4 = 0.175.
    const double expected[3] = {0.5 * 0.8 + 0.25 * 0.4, 0.2, 0.125 * (0.8 + 0.4 + 0.2)};
    for (int i = 0; i < 3; ++i) {
        // Normalises the 16-bit result, with a tolerance of one step of quantisation.
        EXPECT_NEAR(pixel[i] / 65535.0, expected[i], 1.0 / 65535.0) << i;
    }
}

TEST_F(ShaderTest, LutLookupReadsEveryEntry) {
    vandor1DLUT lut(&context);
    ASSERT_FALSE(lut.createLut().isError());
    // The index is floor(v x 256 + 0.5). Its remainder by 256 gives the column and its quotient
    // the row, each offset by 0.5 to sample a texel centre. For example, index 259 reads (3.5,
    // 1.5).
    EXPECT_EQ(lut.glslLookup("v", "r"),
              "r = texture2DRect(" + lut.getUniformName() +
                  ", vec2(mod(floor(v * 256.0 + 0.5), 256.0) + 0.5, floor(floor(v * 256.0 + 0.5) "
                  "/ 256.0) + 0.5)).r;");
    std::vector<uint16_t> table(vandor1DLUT::kEntries);
    for (size_t i = 0; i < table.size(); ++i) {
        // Because 7 is odd, multiples of 7 modulo 65,536 are all distinct. The wrapped values
        // therefore differ for every entry, and a wrong index shows as a mismatch.
        table[i] = static_cast<uint16_t>(65535 - i * 7);
    }
    ASSERT_FALSE(lut.upload(table.data()).isError());
    // Pixel (x, y) looks up index y * 256 + x, a third of an entry past it:
    // the nearest entry is read.
    const std::string fragment =
        "uniform sampler2DRect " + lut.getUniformName() +
        "; void main() { vec2 p = floor(gl_TexCoord[0].xy); float v = (p.y * 256.0 + p.x + "
        "0.33) / 256.0; float r; " +
        lut.glslLookup("v", "r") + " gl_FragColor = vec4(r); }";
    // Equal only if the 256 x 256 output reproduces every entry in order.
    EXPECT_EQ(drawn(context, fragment, {&lut}, 256, 256, 1), table);
}

}  // namespace
