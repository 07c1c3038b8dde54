/*
 * The GPU twin of bayering. init creates the two 2x2 lookup textures and compiles the fragment
 * program; a failure there is stored and thrown by every later frame. Each frame runs in this
 * order: check the init failure, size the output to the input, upload the pattern colours and
 * green gain-offsets when `changed` is set, check the pattern failure, then draw one pass. The
 * shader's samplers are bound to units 0, 1 and 2, which match the order of the textures handed to
 * drawPass. Counters record builds, output creations and uploads.
 */
#include "nodes/bayer/BayeringGpuNode.h"

#include <GL/glew.h>

#include "Shaders/BayeringFrag.h"
#include "framework/GpuResource.h"
#include "nodes/bayer/BayerGpuTexels.h"
#include "nodes/bayer/BayerPattern.h"

BayeringGpuNode::BayeringGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessRead, true),
      BayeringNodeBase(parameters, id),
      outputTexture(context),
      patternTexture(context),
      gainOffsetTexture(context),
      shader(context) {}

const char* BayeringGpuNode::fragmentSource() {
    // The extension line sits inside the opening comment; the program needs no
    // extension on the drivers it runs on.
    return Shaders::BayeringFrag;
}

ErrorValue BayeringGpuNode::buildShader() {
    ++shaderBuilds;
    // Only a fragment source is passed; the other two stages are left empty.
    ErrorValue built = shader.apply("", "", fragmentSource());
    if (built.isError()) {
        return built.addMessage("Internal shader error.");
    }
    return vandor::runSteps([&]() -> ErrorValue {
        // Uniforms can only be set while the program is bound; the scoped bind releases it when
        // the step ends.
        vandor::scoped_bind bound(shader);
        shader.setUniform("uImage", 0);
        shader.setUniform("uPatternTexture", 1);
        shader.setUniform("uGainOffsetTexture", 2);
        return ErrorValue();
    });
}

void BayeringGpuNode::init() {
    NodeGpuProcMonadic::init();
    // Each step runs only if the one before it succeeded, so initFailure_ holds the first failure.
    initFailure_ = createTexelTexture(patternTexture);
    if (!initFailure_.isError()) {
        initFailure_ = createTexelTexture(gainOffsetTexture);
    }
    if (!initFailure_.isError()) {
        initFailure_ = buildShader();
    }
}

void BayeringGpuNode::prepareOutput(const vandor::Texture& in) {
    // Reuses the output while the input keeps its size, so steady frames create no texture.
    if (outputTexture.isValid() && outputTexture.getWidth() == in.getWidth() &&
        outputTexture.getHeight() == in.getHeight()) {
        return;
    }
    vandor::Texture made(context);
    // If creation throws, the previous output stays in place and is not replaced.
    vandor::throwIfError(made.createWithPlanes(in.getWidth(), in.getHeight(), 1,
                                               GL_TEXTURE_RECTANGLE_ARB, GL_LINEAR, GL_NEAREST,
                                               GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE));
    outputTexture = made;
    ++outputCreations;
}

void BayeringGpuNode::takeParameters() {
    patternFailure_ = setBayerPattern(normalised_, Pattern);
    if (!patternFailure_.isError()) {
        BayerCellTexels colours{};
        BayerCellTexels gainOffsets{};
        for (size_t i = 0; i < 4; ++i) {
            // Each cell of the normalised pattern becomes a one-hot colour, e.g. 'G' gives (0, 1,
            // 0, 0). Non-green cells get gain 1 and offset 0.
            const char letter = normalised_[i];
            colours[i] = {letter == 'R' ? 1.0f : 0.0f, letter == 'G' ? 1.0f : 0.0f,
                          letter == 'B' ? 1.0f : 0.0f, 0.0f};
            gainOffsets[i] = {1.0f, 0.0f, 0.0f, 0.0f};
        }
        // The green of the first row takes the R-G pair, that of the second B-G.
        gainOffsets[normalised_[0] == 'G' ? 0 : 1] = {static_cast<float>(redGreenGain.get()),
                                                      static_cast<float>(redGreenOffset.get()),
                                                      0.0f, 0.0f};
        gainOffsets[normalised_[2] == 'G' ? 2 : 3] = {static_cast<float>(blueGreenGain.get()),
                                                      static_cast<float>(blueGreenOffset.get()),
                                                      0.0f, 0.0f};
        vandor::throwIfError(patternTexture.upload(colours.data()));
        vandor::throwIfError(gainOffsetTexture.upload(gainOffsets.data()));
        // Counted only after both uploads have succeeded.
        ++texelUploads;
    }
    // Cleared only once taken: a failed upload is tried again next frame.
    changed = false;
}

void BayeringGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        if (initFailure_.isError()) {
            throw initFailure_;
        }
        vandor::Texture& in = inPort.getData();
        // Sized before the parameters are taken, so the output exists even on a frame that then
        // fails on its pattern.
        prepareOutput(in);
        if (changed) {
            takeParameters();
        }
        if (patternFailure_.isError()) {
            throw patternFailure_;
        }
        drawPass(shader, {&in, &patternTexture, &gainOffsetTexture}, outputTexture);
        outPort.setTexture(outputTexture);
        outPort.setMetaData(inPort.getMetaData());
    } catch (const ErrorValue& failure) {
        error("Process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        // Adds the node id to a copy and rethrows it to the caller.
        throw wrapped.addMessage("Processing failed in node %s.", getId().toString().c_str());
    }
}
