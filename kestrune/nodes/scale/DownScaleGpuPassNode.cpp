/*
 * Provides the shared GPU side of the downscale nodes. It turns a filter set's step ratio into an
 * output size, builds a horizontal and a vertical shader from the set, and draws one or both
 * passes into textures kept across frames. The nodes built on it call outputSize, then
 * buildShaders when their set changed, then drawPasses; failFrame logs and rethrows their errors.
 */
#include "nodes/scale/DownScaleGpuPassNode.h"

#include "framework/GpuPass.h"

DownScaleGpuPassNode::DownScaleGpuPassNode(const ElementIdHashedString& id,
                                           vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessRead, true),
      mOutputTexture(context),
      mIntermediateTexture(context),
      mHorizontalShader(context),
      mVerticalShader(context) {}

DownScaleGpuPassNode::~DownScaleGpuPassNode() = default;

DownScaleGpuPassNode::Size DownScaleGpuPassNode::outputSize(int32_t width, int32_t height,
                                                            const MultiphaseFilterSet& filterSet,
                                                            int32_t passes) {
    ErrorValue valid = filterSet.validate();
    if (valid.isError()) {
        throw valid.addMessage("Filter is invalid.");
    }
    const float in = static_cast<float>(filterSet.mInStep);
    const float out = static_cast<float>(filterSet.mOutStep);
    // For example, a 3:2 set (mInStep 3, mOutStep 2) on 1920x1080 gives 1280x720. On 1001 columns,
    // 2002/3 is cut to 667.
    Size size{static_cast<int32_t>(out * static_cast<float>(width) / in),
              static_cast<int32_t>(static_cast<float>(height) * out / in)};
    if (passes == PassesHorizontal) {
        size.height = height;
    } else if (passes == PassesVertical) {
        size.width = width;
    }
    // A single column at 3:2 gives 0.67, which is cut to 0 and refused here before any texture is
    // made.
    if (size.width < 1 || size.height < 1) {
        throw ErrorValue("downscaling a %dx%d input at %d:%d gives an empty %dx%d output", width,
                         height, filterSet.mInStep, filterSet.mOutStep, size.width, size.height);
    }
    return size;
}

void DownScaleGpuPassNode::buildShaders(const MultiphaseFilterSet& filterSet) {
    // The count goes up before building, so a build that throws is counted too. A failing
    // horizontal build leaves the vertical shader unbuilt.
    ++shaderBuilds;
    vandor::throwIfError(mHorizontalShader.build(filterSet, DownScaleShader::kHorizontal));
    vandor::throwIfError(mVerticalShader.build(filterSet, DownScaleShader::kVertical));
}

void DownScaleGpuPassNode::keepOrMake(vandor::Texture& texture, int32_t width, int32_t height,
                                      const vandor::Texture& like) {
    const bool fits = texture.isValid() && texture.getWidth() == width &&
                      texture.getHeight() == height && texture.getTarget() == like.getTarget() &&
                      texture.getInternalFormat().format == like.getInternalFormat().format;
    if (!fits) {
        // Replaced, not changed: the out port or a consumer may still hold the old one.
        vandor::Texture made(context);
        vandor::throwIfError(made.createLike(width, height, like));
        texture = made;
    }
}

void DownScaleGpuPassNode::drawPasses(vandor::Texture& input, const Size& size, int32_t passes) {
    // The intermediate is checked on its own: a single-direction frame of the
    // same output size leaves it unmade.
    if (passes == PassesBoth) {
        // The horizontal pass shrinks only the width, so the intermediate is output width by input
        // height. For example, 1920x1080 at 3:2 goes through 1280x1080 to 1280x720.
        keepOrMake(mIntermediateTexture, size.width, input.getHeight(), input);
    }
    keepOrMake(mOutputTexture, size.width, size.height, input);
    // The shaders read "uImage" on unit 0, set when they were built.
    if (passes == PassesBoth) {
        vandor::drawPass(mHorizontalShader, {&input}, mIntermediateTexture);
        vandor::drawPass(mVerticalShader, {&mIntermediateTexture}, mOutputTexture);
    } else if (passes == PassesHorizontal) {
        vandor::drawPass(mHorizontalShader, {&input}, mOutputTexture);
    } else {
        vandor::drawPass(mVerticalShader, {&input}, mOutputTexture);
    }
    outPort.setTexture(mOutputTexture);
    outPort.setMetaData(inPort.getMetaData());
}

void DownScaleGpuPassNode::failFrame(const ErrorValue& failure) {
    error("Process failed: %s", failure.getMsg().c_str());
    // failure is const, so a copy takes the added message. This method always throws.
    ErrorValue wrapped = failure;
    throw wrapped.addMessage("Processing failed in node %s.", getId().toString().c_str());
}
