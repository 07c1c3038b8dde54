#include "nodes/scale/DownScaleShader.h"

#include <GL/glew.h>

#include <vector>

DownScaleShader::DownScaleShader(vandor::GpuContext* context)
    : vandor::Shader(context), mKernelTexture(context) {}

DownScaleShader::~DownScaleShader() = default;

std::string DownScaleShader::programText(const MultiphaseFilterSet& filterSet, int32_t direction) {
    const bool horizontal = direction == kHorizontal;
    const std::string phases = vandor::glslNumber(filterSet.mNumPhases);
    // Every lookup lands on a texel centre (+0.5): a corner would blend the
    // neighbours of each tap through the textures' linear filtering.
    std::string text = "uniform sampler2DRect uImage;\nuniform sampler2DRect uFilterKernel;\n";
    text += "const int gPivot = " + std::to_string(filterSet.getPivot());
    text += ";\nconst int gInCoordTweak = " + std::to_string(filterSet.mCoordOffset);
    text += ";\nconst int gInStep = " + std::to_string(filterSet.mInStep);
    text += ";\nconst int gOutStep = " + std::to_string(filterSet.mOutStep);
    text += ";\n#define getPixel(tab) kernelValue = texture2DRect(uFilterKernel, vec2(";
    text += horizontal ? "mod(gl_FragCoord.x - 0.5, " : "mod(gl_FragCoord.y - 0.5, ";
    text += phases + ") + 0.5, float(tab) + 0.5";
    text += ")).r;pixel += texture2DRect(uImage, vec2(";
    text += horizontal ? "float((inCoord.x - gPivot) + tab) + 0.5, float(inCoord.y) + 0.5"
                       : "float(inCoord.x) + 0.5, float((inCoord.y - gPivot) + tab) + 0.5";
    text +=
        ")).rgba * kernelValue;\nvoid main() {\nvec4 pixel = vec4(0.0);\nfloat kernelValue;\n"
        "ivec2 inCoord = ivec2(";
    text += horizontal
                ? "(int(gl_FragCoord.x) * gInStep + gInCoordTweak) / gOutStep, gl_FragCoord.y"
                : "gl_FragCoord.x, (int(gl_FragCoord.y) * gInStep + gInCoordTweak) / gOutStep";
    text += ");\n";
    for (int32_t t = 0; t < filterSet.mNumTabs; ++t) {
        text += "getPixel(" + std::to_string(t) + ");\n";
    }
    text += "gl_FragColor = clamp(pixel, vec4(0.0), vec4(1.0));\n}\n";
    return text;
}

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
        vandor::scoped_bind bound(*this, 0);
        setUniform("uImage", 0);
        setUniform("uFilterKernel", kKernelUnit);
    }
    return ErrorValue();
}

ErrorValue DownScaleShader::bind(int32_t unit) {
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
    ErrorValue result = mKernelTexture.unbindFromUnit();
    const ErrorValue program = vandor::Shader::unbind(unit);
    return result.isError() ? result : program;
}
