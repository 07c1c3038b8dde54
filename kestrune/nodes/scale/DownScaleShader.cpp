/*
 * Turns a multiphase filter set into a GPU downscale pass for one direction. build checks the set
 * and uploads its coefficients into a kernel texture with one column per phase and one row per
 * tap. It then compiles the program and points its samplers at unit 0 for the image and
 * kKernelUnit for the kernel. bind and unbind pair the kernel texture with the program for each
 * draw.
 */
#include "nodes/scale/DownScaleShader.h"

#include <GL/glew.h>

#include <vector>

#include "Shaders/DownScaleFrag.h"
#include "framework/GpuShaderText.h"

DownScaleShader::DownScaleShader(vandor::GpuContext* context)
    : vandor::Shader(context), mKernelTexture(context) {}

DownScaleShader::~DownScaleShader() = default;

std::string DownScaleShader::programText(const MultiphaseFilterSet& filterSet, int32_t direction) {
    const bool horizontal = direction == kHorizontal;
    std::string taps;
    // Example: three taps give "getPixel(0);\ngetPixel(1);\ngetPixel(2);", one call per tap with
    // no trailing newline.
    for (int32_t t = 0; t < filterSet.mNumTabs; ++t) {
        taps += (t == 0 ? "getPixel(" : "\ngetPixel(") + std::to_string(t) + ");";
    }
    // Every lookup lands on a texel centre (+0.5): a corner would blend the
    // neighbours of each tap through the textures' linear filtering.
    return vandor::fillShaderText(
        Shaders::DownScaleFrag,
        {{"PIVOT", std::to_string(filterSet.getPivot())},
         {"COORD_OFFSET", std::to_string(filterSet.mCoordOffset)},
         {"IN_STEP", std::to_string(filterSet.mInStep)},
         {"OUT_STEP", std::to_string(filterSet.mOutStep)},
         {"OUTPUT_COORD", horizontal ? "gl_FragCoord.x" : "gl_FragCoord.y"},
         {"PHASES", vandor::glslNumber(filterSet.mNumPhases)},
         {"TAP_COORDS", horizontal
                            ? "float((inCoord.x - gPivot) + tab) + 0.5, float(inCoord.y) + 0.5"
                            : "float(inCoord.x) + 0.5, float((inCoord.y - gPivot) + tab) + 0.5"},
         {"INPUT_COORDS",
          horizontal
              ? "(int(gl_FragCoord.x) * gInStep + gInCoordTweak) / gOutStep, gl_FragCoord.y"
              : "gl_FragCoord.x, (int(gl_FragCoord.y) * gInStep + gInCoordTweak) / gOutStep"},
         {"TAPS", taps}});
}

// Failures are thrown; a successful build returns an empty ErrorValue.
ErrorValue DownScaleShader::build(const MultiphaseFilterSet& filterSet, int32_t direction) {
    ErrorValue valid = filterSet.validate();
    if (valid.isError()) {
        throw valid.addMessage("Filter is invalid.");
    }
    if (!filterSet.mHasConstantPivot) {
        throw ErrorValue("Only constant pivots are supported.");
    }
    const int32_t phases = filterSet.mNumPhases;
    const int32_t taps = filterSet.mNumTabs;
    vandorTextureInternalFormat internalFormat;
    vandorTextureExternalFormat externalFormat;
    vandor::throwIfError(internalFormat.choose(1, 32));
    vandor::throwIfError(externalFormat.choose(1, 32));

    // Replaced, not refilled: a failed build leaves no half-made texture behind.
    mKernelTexture = vandor::Texture(context);
    vandor::throwIfError(mKernelTexture.create(phases, taps, internalFormat, externalFormat,
                                               GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_NEAREST,
                                               GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE));
    const int32_t width = mKernelTexture.getWidth();
    // Rows use the texture's reported width as their stride, and row t, column p holds filter (p,
    // t). For example, phase 2 of tap 1 on a width of 4 lands at index 6.
    std::vector<float> kernels(static_cast<size_t>(width) *
                               static_cast<size_t>(mKernelTexture.getHeight()));
    for (int32_t t = 0; t < taps; ++t) {
        for (int32_t p = 0; p < phases; ++p) {
            kernels[static_cast<size_t>(t) * static_cast<size_t>(width) + static_cast<size_t>(p)] =
                static_cast<float>(filterSet.mFilters(p, t));
        }
    }
    vandor::throwIfError(mKernelTexture.upload(kernels.data()));

    ErrorValue applied = apply("", "", fragmentText(filterSet, direction));
    if (applied.isError()) {
        throw applied.addMessage("Internal shader error.");
    }
    {
        // Uniforms apply to the bound program; the scoped bind releases it when the block ends.
        vandor::scoped_bind bound(*this, 0);
        setUniform("uImage", 0);
        setUniform("uFilterKernel", kKernelUnit);
    }
    return ErrorValue();
}

ErrorValue DownScaleShader::bind(int32_t unit) {
    // The kernel is bound first; if the program bind then fails, the kernel is unbound again so
    // that nothing stays bound.
    ErrorValue result = mKernelTexture.bindToUnit(kKernelUnit);
    if (!result.isError()) {
        result = vandor::Shader::bind(unit);
        if (result.isError()) {
            (void)mKernelTexture.unbindFromUnit();
        }
    }
    return result;
}

ErrorValue DownScaleShader::unbind(int32_t unit) {
    // Both are unbound even when the first fails, and the kernel's error is returned ahead of the
    // program's.
    ErrorValue result = mKernelTexture.unbindFromUnit();
    const ErrorValue program = vandor::Shader::unbind(unit);
    return result.isError() ? result : program;
}
