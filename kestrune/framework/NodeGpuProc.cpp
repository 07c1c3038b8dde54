#include "framework/NodeGpuProc.h"

#include <GL/glew.h>

#include <memory>

#include "framework/GpuShader.h"
#include "framework/PortLookup.h"

NodeGpuProc::NodeGpuProc(const ElementIdHashedString& id, vandor::GpuContext* context)
    : Node(id), context(context) {}

void NodeGpuProc::init() {
    debug("Initializing");
    // Without a GLX display GLEW answers GLEW_ERROR_NO_GLX_DISPLAY after loading
    // every entry point; a missing one shows as a GL failure where it is used.
    (void)glewInit();
}

void NodeGpuProc::process(NodePortOut* requestedPort, const NodeProcessInfo* info) {
    if (passThroughIfDisabled()) {
        return;
    }
    initOnce();
    try {
        compute(requestedPort, info);
    } catch (...) {
        setDirty();
        throw;
    }
}

NodePortOut* NodeGpuProc::getOutPort(const std::string& portName) {
    if (NodePortOut* port = ports_.findOut(portName)) {
        return port;
    }
    failOutPortInNode(*this, portName);
}

NodePortIn* NodeGpuProc::getInPort(const std::string& portName) {
    if (NodePortIn* port = ports_.findIn(portName)) {
        return port;
    }
    failInPort(*this, portName);
}

void NodeGpuProc::setDirty() {
    ports_.markOutputsDirty();
}

Node::MsgResult NodeGpuProc::receiveMsg(const NamedValue& message) {
    return parameters.answer(getId(), message, [this]() { setDirty(); });
}

void NodeGpuProc::reparentPorts(Node* newOwner) {
    ports_.reparent(newOwner);
}

vandor::Texture& NodeGpuProc::produceTexture(NodePortOutTexture& port, const vandor::Texture& like,
                                             int32_t width, int32_t height) {
    vandor::Texture& current = port.texture;
    const bool fits = current.isValid() && current.getWidth() == width &&
                      current.getHeight() == height && current.getTarget() == like.getTarget() &&
                      current.getInternalFormat().format == like.getInternalFormat().format;
    if (!fits) {
        // Replaced, not changed: a consumer may still share the old texture.
        vandor::Texture made(context);
        vandor::throwIfError(made.createLike(width, height, like));
        port.texture = made;
    }
    port.dirty = false;
    return port.texture;
}

void NodeGpuProc::drawPass(vandor::Shader& shader, const std::vector<vandor::Texture*>& inputs,
                           vandor::Texture& target) {
    vandor::scoped_bind targetBound(target.getFrameBuffer());
    vandor::scoped_bind programBound(shader);
    std::vector<std::unique_ptr<vandor::scoped_bind>> inputsBound;
    for (size_t unit = 0; unit < inputs.size(); ++unit) {
        inputsBound.push_back(
            std::make_unique<vandor::scoped_bind>(*inputs[unit], static_cast<int32_t>(unit)));
        shader.setUniform(inputs[unit]->getUniformName(), static_cast<int32_t>(unit));
    }
    const float w = float(target.getWidth());
    const float h = float(target.getHeight());
    const float sMax = target.getTarget() == GL_TEXTURE_RECTANGLE_ARB ? w : 1.0f;
    const float tMax = target.getTarget() == GL_TEXTURE_RECTANGLE_ARB ? h : 1.0f;
    glBegin(GL_QUADS);
    glTexCoord2f(sMax, tMax);
    glVertex2f(w, 0.0f);
    glTexCoord2f(0.0f, tMax);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, h);
    glTexCoord2f(sMax, 0.0f);
    glVertex2f(w, h);
    glEnd();
    vandor::checkGlError();
}
