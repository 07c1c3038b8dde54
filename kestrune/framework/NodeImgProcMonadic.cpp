#include "framework/NodeImgProcMonadic.h"

#include "framework/PortLookup.h"

NodeImgProcMonadic::NodeImgProcMonadic(const ElementIdHashedString& id,
                                       const Brovik::ImgAlignment& alignment,
                                       Oxel::Memory::MemAllocator* allocator)
    : NodeImgProc(id, alignment, allocator), inPort(this, "in"), outPort(this, "out") {}

std::vector<NodeConnection> NodeImgProcMonadic::getInternalEdges() {
    return {NodeConnection(inPort.getId(), outPort.getId())};
}

NodePortOut* NodeImgProcMonadic::getOutPort(const std::string& portName) {
    if (portName == outPort.getName()) {
        return &outPort;
    }
    failOutPortInNode(*this, portName);
}

NodePortIn* NodeImgProcMonadic::getInPort(const std::string& portName) {
    if (portName == inPort.getName()) {
        return &inPort;
    }
    failInPort(*this, portName);
}

void NodeImgProcMonadic::setDirty() {
    outPort.dirty = true;
}

Node::MsgResult NodeImgProcMonadic::receiveMsg(const NamedValue& message) {
    if (message.name != DisableSwitch::kMessageName) {
        return unknownMessage(message);
    }
    return DisableSwitch::receive(*this, message, canDisable, disabled, inPort, outPort,
                                  getDataAccessPolicy());
}

void NodeImgProcMonadic::reparentPorts(Node* newOwner) {
    inPort.owner = newOwner;
    outPort.owner = newOwner;
}

void NodeImgProcMonadic::processIfDisabled() {
    DisableSwitch::checkPassThrough("NodeImgProcMonadic", disabled, inPort);
    outPort.setImage(inPort.getData());
    outPort.setMetaData(inPort.getMetaData());
}

bool NodeImgProcMonadic::passThroughIfDisabled() {
    if (!disabled) {
        return false;
    }
    processIfDisabled();
    return true;
}
