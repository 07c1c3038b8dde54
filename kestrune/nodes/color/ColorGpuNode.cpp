/*
 * Implements the shared GPU colour frame. init builds the program once and keeps any failure, and
 * compute throws that failure at the start of every frame. Otherwise a frame runs checkParameters,
 * fetches the input, and makes sure an output texture of matching size, target and format exists.
 * It then calls prepare and either hands the input on unchanged or binds the output framebuffer,
 * the program and any extra textures, sets the uniforms and renders the input. Errors are logged
 * and thrown on with the node id added.
 */
#include "nodes/color/ColorGpuNode.h"

#include <memory>

#include "framework/GpuResource.h"

ColorGpuNode::ColorGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessRead, true),
      shader(context),
      outputTexture(context) {}

void ColorGpuNode::init() {
    NodeGpuProcMonadic::init();
    initFailure_ = initShader();
}

ErrorValue ColorGpuNode::initShader() {
    return buildProgram({inputSamplerName()});
}

ErrorValue ColorGpuNode::buildProgram(const std::vector<std::string>& samplers) {
    ++shaderBuilds;
    ErrorValue built = shader.apply("", getVertexShaderSource(), getFragmentShaderSource());
    if (built.isError()) {
        return built.addMessage("Internal shader error.");
    }
    return vandor::runSteps([&]() -> ErrorValue {
        vandor::scoped_bind bound(shader);
        // Sampler u is set to texture unit u. This matches compute, which puts the input on unit 0
        // and the unitTextures on units 1, 2 and so on.
        for (size_t unit = 0; unit < samplers.size(); ++unit) {
            shader.setUniform(samplers[unit], static_cast<int32_t>(unit));
        }
        return ErrorValue();
    });
}

vandor::Texture& ColorGpuNode::produceOutput(const vandor::Texture& in) {
    const bool fits = outputTexture.isValid() && outputTexture.getWidth() == in.getWidth() &&
                      outputTexture.getHeight() == in.getHeight() &&
                      outputTexture.getTarget() == in.getTarget() &&
                      outputTexture.getInternalFormat().format == in.getInternalFormat().format;
    if (!fits) {
        // Replaced, not changed: the out port or a consumer may still hold the old one.
        vandor::Texture made(context);
        vandor::throwIfError(made.createLike(in.getWidth(), in.getHeight(), in));
        outputTexture = made;
    }
    return outputTexture;
}

void ColorGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        if (initFailure_.isError()) {
            throw initFailure_;
        }
        checkParameters();
        vandor::Texture& in = inPort.getData();
        vandor::Texture& out = produceOutput(in);
        prepare(in);
        if (passesInputOn()) {
            outPort.setTexture(in);
        } else {
            const std::vector<vandor::Texture*> extra = unitTextures();
            {
                vandor::scoped_bind targetBound(out.getFrameBuffer());
                vandor::scoped_bind programBound(shader);
                // The bindings live in this inner block, so all of them are released before the
                // output texture is offered on the port.
                std::vector<std::unique_ptr<vandor::scoped_bind>> extraBound;
                for (size_t i = 0; i < extra.size(); ++i) {
                    extraBound.push_back(std::make_unique<vandor::scoped_bind>(
                        *extra[i], static_cast<int32_t>(i + 1)));
                }
                setUniforms();
                // The input is rendered at (0, 0) into the bound output framebuffer, with the
                // bound program applied.
                vandor::throwIfError(in.render(0, 0));
                ++draws;
            }
            outPort.setTexture(out);
        }
        // The input's metadata is passed on both when the input is handed on and when a drawn
        // output is.
        outPort.setMetaData(inPort.getMetaData());
    } catch (const ErrorValue& failure) {
        error("Process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s.", getId().toString().c_str());
    }
}
