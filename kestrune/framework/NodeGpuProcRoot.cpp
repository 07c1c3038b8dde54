/*
 * Builds the GPU source node: one out port, no in ports, and the "mode" message on top of the
 * parameters.
 */
#include "framework/NodeGpuProcRoot.h"

NodeGpuProcRoot::NodeGpuProcRoot(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcKadic(0, 1, id, context), outPort(*outPorts.front()) {}

void NodeGpuProcRoot::init() {
    // The base init runs first, so the GL entry points are loaded before the inputs' metadata is
    // attached.
    NodeGpuProcKadic::init();
    attachImageMetaData(*this);
}

NodePortIn* NodeGpuProcRoot::getInPort(const std::string&) {
    throw ErrorValue("root nodes do not have input ports");
}

Node::MsgResult NodeGpuProcRoot::receiveMsg(const NamedValue& message) {
    // Every message except "mode" goes to the parameter list.
    if (message.name != kModeMessageName) {
        return NodeGpuProcKadic::receiveMsg(message);
    }
    return receiveMode(*this, message);
}
