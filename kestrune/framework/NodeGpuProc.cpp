/*
 * Implements the GPU node base. process passes a disabled node through, runs init once, then
 * compute, and marks the outputs dirty if compute throws. Port lookups go to the port table.
 * Messages go to the parameter list, which marks the outputs dirty when a value changes.
 * produceTexture keeps the port's texture while it still matches the wanted size and format, and
 * otherwise replaces it.
 */
#include "framework/NodeGpuProc.h"

#include <GL/glew.h>

#include "framework/GpuPass.h"
#include "framework/PortLookup.h"

NodeGpuProc::NodeGpuProc(const ElementIdHashedString& id, vandor::GpuContext* context)
    : Node(id), context(context) {}

void NodeGpuProc::init() {
    debug("Initializing");
    // Without a GLX display GLEW answers GLEW_ERROR_NO_GLX_DISPLAY after loading
    // every entry point; a missing one shows as a GL failure where it is used.
    (void)glewInit();
}

// The pass-through check comes before initOnce, so a node that is disabled from the start never
// runs init or loads the GL entry points.
void NodeGpuProc::process(NodePortOut* requestedPort, const NodeProcessInfo* info) {
    if (passThroughIfDisabled()) {
        return;
    }
    initOnce();
    try {
        compute(requestedPort, info);
    } catch (...) {
        // Outputs marked produced before the failure are made dirty again, so the next request
        // computes them anew; the error still reaches the caller.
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
    // The callback runs when a parameter changes, so the next process recomputes the outputs.
    return parameters.answer(id, message, [this]() { setDirty(); });
}

void NodeGpuProc::reparentPorts(Node* newOwner) {
    ports_.reparent(newOwner);
}

vandor::Texture& NodeGpuProc::produceTexture(NodePortOutTexture& port, const vandor::Texture& like,
                                             int32_t width, int32_t height) {
    vandor::Texture& current = port.texture;
    // Example: a 640×480 port texture with the same target and format as `like` is reused for
    // another 640×480 request; a 1280×720 request, or an invalid texture, makes a new one.
    const bool fits = current.isValid() && current.getWidth() == width &&
                      current.getHeight() == height && current.getTarget() == like.getTarget() &&
                      current.getInternalFormat().format == like.getInternalFormat().format;
    if (!fits) {
        // Replaced, not changed: a consumer may still share the old texture.
        vandor::Texture made(context);
        vandor::throwIfError(made.createLike(width, height, like));
        port.texture = made;
    }
    // Cleared in both cases: the caller is expected to fill the texture now.
    port.dirty = false;
    return port.texture;
}

void NodeGpuProc::drawPass(vandor::Shader& shader, const std::vector<vandor::Texture*>& inputs,
                           vandor::Texture& target) {
    vandor::drawPass(shader, inputs, target);
}
