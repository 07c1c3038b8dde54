/*
 * Tests DownScaleShader against a live GL context from the GpuTest fixture. programText is
 * compared character by character with fragment source expected for a 3:2 nine-tap set. build is
 * checked for the kernel texture it uploads, and failed builds are checked for their thrown
 * messages. BrokenShader replaces the fragment text with source that does not compile, to reach
 * the compile-error path. Filter sets come from threeToTwo, which expands the default 3:2 kernel
 * of DownScale32NodeBase.
 */
#include "nodes/scale/DownScaleShader.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "framework/tests/support/GpuTest.h"
#include "nodes/scale/DownScale32NodeBase.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The 3:2 set of the nine default taps.
MultiphaseFilterSet threeToTwo() {
    MultiphaseFilterSet set;
    EXPECT_FALSE(set.setFrom3to2Kernel(DownScale32NodeBase::kTaps,
                                       DownScale32NodeBase::kDefaultKernel.data(),
                                       DownScale32NodeBase::kDefaultScale)
                     .isError());
    return set;
}

// phase, image and input are the expressions that depend on direction: the kernel texel for a tap,
// the image texel for a tap, and the input pixel an output pixel maps to. The constants are those
// of the default set: pivot 4 of 9 taps, in step 3, out step 2 and a coordinate tweak of 1.
std::string expectedText(const std::string& phase, const std::string& image,
                         const std::string& input) {
    std::string text =
        "uniform sampler2DRect uImage;\nuniform sampler2DRect uFilterKernel;\n"
        "const int gPivot = 4;\nconst int gInCoordTweak = 1;\nconst int gInStep = 3;\n"
        "const int gOutStep = 2;\n"
        "#define getPixel(tab) kernelValue = texture2DRect(uFilterKernel, vec2(" +
        phase + ")).r;pixel += texture2DRect(uImage, vec2(" + image +
        ")).rgba * kernelValue;\nvoid main() {\nvec4 pixel = vec4(0.0);\nfloat kernelValue;\n"
        "ivec2 inCoord = ivec2(" +
        input + ");\n";
    // One getPixel line per tap, so this text fits nine-tap sets only.
    for (int t = 0; t < 9; ++t) {
        text += "getPixel(" + std::to_string(t) + ");\n";
    }
    return text + "gl_FragColor = clamp(pixel, vec4(0.0), vec4(1.0));\n}\n";
}

class BrokenShader : public DownScaleShader {
public:
    using DownScaleShader::DownScaleShader;

protected:
    std::string fragmentText(const MultiphaseFilterSet&, int32_t) const override {
        return "void main() { gl_FragColor = vec4(1.0) }";
    }
};

using DownScaleShaderTest = kestrune_test::GpuTest;

// The texels of a 2 x 9 kernel texture, row by row.
std::vector<float> kernelTexels(const vandor::Texture& kernel) {
    // The buffer is pre-filled with -1 so texels the read does not reach stand out. The layout is
    // 2 phases wide and 9 taps high, read row by row.
    std::vector<float> read(2 * 9, -1.0f);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, kernel.getId());
    glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RED, GL_FLOAT, read.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return read;
}

TEST_F(DownScaleShaderTest, ProgramTextOfTheNineTapSet) {
    const MultiphaseFilterSet set = threeToTwo();
    // Horizontal puts phase and step on x. For example, output x = 5 maps to input (5 * 3 + 1) / 2
    // = 8 in integer division, with phase 5 mod 2 = 1.
    EXPECT_EQ(DownScaleShader::programText(set, DownScaleShader::kHorizontal),
              expectedText("mod(gl_FragCoord.x - 0.5, 2.0) + 0.5, float(tab) + 0.5",
                           "float((inCoord.x - gPivot) + tab) + 0.5, float(inCoord.y) + 0.5",
                           "(int(gl_FragCoord.x) * gInStep + gInCoordTweak) / gOutStep, "
                           "gl_FragCoord.y"));
    const std::string vertical =
        expectedText("mod(gl_FragCoord.y - 0.5, 2.0) + 0.5, float(tab) + 0.5",
                     "float(inCoord.x) + 0.5, float((inCoord.y - gPivot) + tab) + 0.5",
                     "gl_FragCoord.x, (int(gl_FragCoord.y) * gInStep + gInCoordTweak) / "
                     "gOutStep");
    EXPECT_EQ(DownScaleShader::programText(set, DownScaleShader::kVertical), vertical);
    // Any direction but 0 is vertical.
    EXPECT_EQ(DownScaleShader::programText(set, 7), vertical);

    MultiphaseFilterSet many = set;
    // The phase modulus follows mNumPhases, here 32.
    many.mNumPhases = 32;
    EXPECT_THAT(DownScaleShader::programText(many, 0),
                HasSubstr("mod(gl_FragCoord.x - 0.5, 32.0)"));
}

TEST_F(DownScaleShaderTest, KernelTextureHoldsPhasesAsColumnsAndTapsAsRows) {
    DownScaleShader shader(&context);
    ASSERT_NO_THROW(
        EXPECT_FALSE(shader.build(threeToTwo(), DownScaleShader::kHorizontal).isError()));
    EXPECT_NE(shader.getProgram(), 0u);
    const vandor::Texture& kernel = shader.mKernelTexture;
    ASSERT_TRUE(kernel.isValid());
    EXPECT_EQ(kernel.getWidth(), 2);
    EXPECT_EQ(kernel.getHeight(), 9);
    EXPECT_EQ(kernel.getTarget(), 34037u);
    EXPECT_EQ(kernel.getInternalFormat().format, 34840u);
    EXPECT_EQ(kernel.getExternalFormat().format, 6403u);
    EXPECT_EQ(kernel.getExternalFormat().type, 5126u);

    const DownScale32NodeBase::Kernel& taps = DownScale32NodeBase::kDefaultKernel;
    std::vector<float> read = kernelTexels(kernel);
    // Column 0 (phase 0) holds the taps in order and column 1 (phase 1) holds them reversed, each
    // divided by 512.
    for (int t = 0; t < 9; ++t) {
        EXPECT_FLOAT_EQ(read[static_cast<size_t>(t * 2)], taps[static_cast<size_t>(t)] / 512.0f)
            << "tap " << t;
        EXPECT_FLOAT_EQ(read[static_cast<size_t>(t * 2 + 1)],
                        taps[static_cast<size_t>(8 - t)] / 512.0f)
            << "tap " << t;
    }

    // A second build holds the second set's kernels. OpenGL may hand the
    // deleted texture's name out again, so the contents tell, not the name.
    MultiphaseFilterSet other = threeToTwo();
    // Filter rows are phases and columns are taps, so these land at texel (0, 0) and at tap 8 of
    // phase 1.
    other.mFilters(0, 0) = 0.25;
    other.mFilters(1, 8) = -0.125;
    ASSERT_NO_THROW(EXPECT_FALSE(shader.build(other, DownScaleShader::kVertical).isError()));
    ASSERT_TRUE(shader.mKernelTexture.isValid());
    read = kernelTexels(shader.mKernelTexture);
    EXPECT_FLOAT_EQ(read[0], 0.25f);
    EXPECT_FLOAT_EQ(read[8 * 2 + 1], -0.125f);
    // Entries the second set did not change keep the default values, so phase 1 at tap 0 still
    // holds taps[8].
    EXPECT_FLOAT_EQ(read[1], taps[8] / 512.0f);
}

TEST_F(DownScaleShaderTest, RefusalsNameTheirCause) {
    MultiphaseFilterSet perPhase = threeToTwo();
    // A set whose pivot varies by phase is refused.
    perPhase.mHasConstantPivot = false;
    perPhase.mPivots = {4, 5};
    DownScaleShader shader(&context);
    EXPECT_EQ(kestrune_test::thrownMessage([&] { (void)shader.build(perPhase, 0); }),
              "Only constant pivots are supported.");
    // Refused before any texture.
    EXPECT_EQ(shader.mKernelTexture.getId(), 0u);
    EXPECT_FALSE(shader.mKernelTexture.isValid());

    // An empty set fails validation, and each problem is listed on its own indented line.
    EXPECT_EQ(kestrune_test::thrownMessage([&] { (void)shader.build(MultiphaseFilterSet(), 1); }),
              "Filter is invalid.\n  - filter set is empty");
    MultiphaseFilterSet noSteps = threeToTwo();
    // 0:2 reads as in step : out step.
    noSteps.mInStep = 0;
    EXPECT_THAT(kestrune_test::thrownMessage([&] { (void)shader.build(noSteps, 0); }),
                StartsWith("Filter is invalid.\n  - invalid scale factor 0:2"));
    EXPECT_EQ(shader.mKernelTexture.getId(), 0u);

    BrokenShader broken(&context);
    const std::string failure =
        kestrune_test::thrownMessage([&] { (void)broken.build(threeToTwo(), 0); });
    EXPECT_THAT(failure, StartsWith("Internal shader error.\n  - Error applying shader."));
    // The driver's log comes along.
    EXPECT_THAT(failure, HasSubstr("error"));
}

}  // namespace
