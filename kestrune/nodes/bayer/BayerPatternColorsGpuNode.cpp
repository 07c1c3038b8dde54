/*
 * Runs the pattern-colours shader on the GPU, with the pattern held in a repeating 2x2 texture.
 * init creates that texture and marks both shader and pattern as stale. Each compute reuses or
 * recreates the output texture. It uploads the pattern and rebuilds the shader only when they are
 * flagged, then draws one pass. The counters record each creation, upload and build.
 */
#include "nodes/bayer/BayerPatternColorsGpuNode.h"

#include <GL/glew.h>

#include "Shaders/BayerPatternColorsFrag.h"
#include "framework/GpuResource.h"
#include "nodes/bayer/BayerGpuTexels.h"

BayerPatternColorsGpuNode::BayerPatternColorsGpuNode(const ElementIdHashedString& id,
                                                     vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessRead, true),
      BayerPatternColorsNodeBase(parameters, id),
      shader(context),
      outputTexture(context),
      patternTexture(context) {}

const char* BayerPatternColorsGpuNode::fragmentSource() {
    return Shaders::BayerPatternColorsFrag;
}

void BayerPatternColorsGpuNode::init() {
    NodeGpuProcMonadic::init();
    // The failure is stored rather than thrown, so every later compute reports it.
    initFailure_ = createTexelTexture(patternTexture);
    // Both flags are set so that the first compute after init uploads the pattern and builds the
    // shader.
    shaderDirty = true;
    patternChanged = true;
}

void BayerPatternColorsGpuNode::prepareOutput(const vandor::Texture& in) {
    // The output is reused only at the input's width and height with four planes; any change
    // allocates a new texture.
    if (outputTexture.isValid() && outputTexture.getWidth() == in.getWidth() &&
        outputTexture.getHeight() == in.getHeight() && outputTexture.getPlanes() == 4) {
        return;
    }
    vandor::Texture made(context);
    vandor::throwIfError(made.createWithPlanes(in.getWidth(), in.getHeight(), 4, in.getTarget(),
                                               GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                               GL_CLAMP_TO_EDGE));
    outputTexture = made;
    ++outputCreations;
}

void BayerPatternColorsGpuNode::uploadPattern() {
    // Texel i takes pattern letter i, so texel index 2 * y + x follows the pattern's row-by-row
    // order. For example, 'R' becomes (1, 0, 0, 1).
    BayerCellTexels texels{};
    for (int i = 0; i < 4; ++i) {
        const char letter = pattern[static_cast<size_t>(i)];
        texels[i] = {letter == 'R' ? 1.0f : 0.0f, letter == 'G' ? 1.0f : 0.0f,
                     letter == 'B' ? 1.0f : 0.0f, 1.0f};
    }
    vandor::throwIfError(patternTexture.upload(texels.data()));
    ++texelUploads;
}

void BayerPatternColorsGpuNode::buildShader() {
    ++shaderBuilds;
    ErrorValue built = shader.apply("", "", fragmentSource());
    if (built.isError()) {
        throw built.addMessage("Internal shader error.");
    }
    vandor::scoped_bind bound(shader);
    // The samplers use units 0 and 1, and compute hands drawPass the input first and the pattern
    // texture second.
    shader.setUniform("uImage", 0);
    shader.setUniform("uPattern", 1);
}

void BayerPatternColorsGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        if (initFailure_.isError()) {
            throw initFailure_;
        }
        vandor::Texture& in = inPort.getData();
        prepareOutput(in);
        if (patternChanged) {
            uploadPattern();
            // Each flag is cleared only after its step succeeds, so a throw makes the next frame
            // retry it.
            patternChanged = false;
        }
        if (shaderDirty) {
            buildShader();
            shaderDirty = false;
        }
        drawPass(shader, {&in, &patternTexture}, outputTexture);
        outPort.setTexture(outputTexture);
        outPort.setMetaData(inPort.getMetaData());
    } catch (const ErrorValue& failure) {
        error("Process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s.", getId().toString().c_str());
    }
}
