/*
 * GPU debayering. The method message is handled by DebayerNodeBase; only Q50 draws here, with a
 * fragment program generated for the current normalised pattern. A change to the pattern or
 * threshold marks the program dirty, and the next Q50 frame rebuilds it. The output is a
 * four-plane texture, half the input size for the bilinear method. Every other method throws, and
 * each failure is logged and rethrown with the node id.
 */
#include "nodes/bayer/DeBayeringGpuNode.h"

#include <GL/glew.h>

#include <boost/any.hpp>

#include "framework/GpuPass.h"
#include "framework/GpuResource.h"
#include "nodes/bayer/BayerPattern.h"
#include "nodes/bayer/DebayerGpuShader.h"

DeBayeringGpuNode::DeBayeringGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessRead, true),
      DebayerNodeBase(id),
      shader(context),
      outputTexture(context),
      pattern(normaliseBayerPattern("grbg")),
      patternParameter(parameters, "pattern", MessageTypeString, "grbg",
                       [this](const NamedValue& message, MsgResult& result) {
                           return receivePattern(message, result);
                       }),
      threshold(parameters, "threshold", "128") {
    for (NodeParameterBase* parameter :
         std::initializer_list<NodeParameterBase*>{&patternParameter, &threshold}) {
        // Any accepted change to either parameter forces a rebuild before the next Q50 draw.
        parameter->whenChanged([this] { shaderDirty = true; });
    }
}

bool DeBayeringGpuNode::receivePattern(const NamedValue& message, MsgResult& result) {
    const std::string& text = boost::any_cast<const std::string&>(message.value);
    const ErrorValue checked = checkBayerPattern(text);
    if (checked.isError()) {
        result.setError(Failed, "%s: cannot process message: %s.", getId().toString().c_str(),
                        checked.getMsg().c_str());
        // Fails the message in `result`; returning false keeps the stored pattern unchanged.
        return false;
    }
    const std::string normalised = normaliseBayerPattern(text);
    // A text that normalises to the current pattern is treated as no change, so the shader is not
    // rebuilt.
    if (normalised == pattern) {
        return false;
    }
    pattern = normalised;
    return true;
}

Node::MsgResult DeBayeringGpuNode::receiveMsg(const NamedValue& message) {
    if (message.name != kMethodMessage) {
        // Every message except the method message goes to the base class.
        return NodeGpuProcMonadic::receiveMsg(message);
    }
    MsgResult result = DebayerNodeBase::receiveMsg(message);
    // The node is marked dirty only when DebayerNodeBase reports that its outputs changed.
    if (result.outputsDirty) {
        setDirty();
    }
    return result;
}

void DeBayeringGpuNode::init() {
    NodeGpuProcMonadic::init();
    // Set after the base init, so the first Q50 frame builds its program.
    shaderDirty = true;
}

void DeBayeringGpuNode::prepareOutput(int32_t width, int32_t height) {
    if (outputTexture.isValid() && outputTexture.getWidth() == width &&
        outputTexture.getHeight() == height && outputTexture.getPlanes() == 4) {
        return;
    }
    // Replaced, not changed: a consumer may still share the old texture.
    vandor::Texture made(context);
    vandor::throwIfError(made.createWithPlanes(width, height, 4, GL_TEXTURE_RECTANGLE_ARB,
                                               GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                               GL_CLAMP_TO_EDGE));
    outputTexture = made;
    ++outputCreations;
}

void DeBayeringGpuNode::buildShader() {
    ++shaderBuilds;
    std::string source;
    // The fragment source depends on the pattern, which is why a pattern change marks the shader
    // dirty.
    vandor::throwIfError(debayerFragmentSource(pattern, source));
    ErrorValue built = shader.apply("", "", source);
    if (built.isError()) {
        throw built.addMessage("Internal shader error.");
    }
    vandor::scoped_bind bound(shader);
    // The sampler must be set while the program is bound; the input is bound at unit 0.
    shader.setUniform(vandor::kImageSampler, 0);
}

void DeBayeringGpuNode::drawQ50(vandor::Texture& in) {
    if (shaderDirty) {
        // Left dirty by a failed build: the next frame builds again.
        buildShader();
        shaderDirty = false;
    }
    drawPass(shader, {&in}, outputTexture);
}

void DeBayeringGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        vandor::Texture& in = inPort.getData();
        // Bilinear halves both sides, e.g. a 1920x1080 input gives a 960x540 output.
        const int32_t divisor = debayerMethod == DebayerBilinear ? 2 : 1;
        prepareOutput(in.getWidth() / divisor, in.getHeight() / divisor);
        switch (debayerMethod) {
            case DebayerQ50:
                drawQ50(in);
                break;
            case DebayerBilinear:
                // Throws the ErrorValue that the function returns; the catch below wraps it in the
                // usual way.
                throw DebayerBilinearCuda(&outputTexture, &in);
            case DebayerNearestRelMethod:
                throw DebayerNearestRelCuda(&outputTexture, &in);
            default:
                throw ErrorValue("selected debayer method is implemented for CPU only");
        }
        outPort.setTexture(outputTexture);
        outPort.setMetaData(inPort.getMetaData());
    } catch (const ErrorValue& failure) {
        error("Process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s.", getId().toString().c_str());
    }
}

// Returns an error on every call, so a bilinear frame fails here.
ErrorValue DebayerBilinearCuda(vandor::Texture*, const vandor::Texture*) {
    return ErrorValue("Compiled without CUDA");
}

// Returns an error on every call, so a nearest-rel frame fails here.
ErrorValue DebayerNearestRelCuda(vandor::Texture*, const vandor::Texture*) {
    return ErrorValue("DebayerNearestRelCuda not yet implemented");
}
