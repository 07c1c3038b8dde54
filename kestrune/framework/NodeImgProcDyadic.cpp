#include "framework/NodeImgProcDyadic.h"

#include "framework/PortLookup.h"

NodeImgProcDyadic::NodeImgProcDyadic(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator)
    : NodeImgProc(id, alignment, allocator),
      inPort0(this, "in0"),
      inPort1(this, "in1"),
      outPort(this, "out") {}

std::vector<NodeConnection> NodeImgProcDyadic::getInternalEdges() {
    return {NodeConnection(inPort0.getId(), outPort.getId()),
            NodeConnection(inPort1.getId(), outPort.getId())};
}

NodePortOut* NodeImgProcDyadic::getOutPort(const std::string& portName) {
    if (portName == outPort.getName()) {
        return &outPort;
    }
    failOutPortInNode(*this, portName);
}

NodePortIn* NodeImgProcDyadic::getInPort(const std::string& portName) {
    if (portName == inPort0.getName()) {
        return &inPort0;
    }
    if (portName == inPort1.getName()) {
        return &inPort1;
    }
    failInPort(*this, portName);
}

void NodeImgProcDyadic::setDirty() {
    outPort.dirty = true;
}

Node::MsgResult NodeImgProcDyadic::receiveMsg(const NamedValue& message) {
    return unknownMessage(message);
}

void NodeImgProcDyadic::reparentPorts(Node* newOwner) {
    inPort0.owner = newOwner;
    inPort1.owner = newOwner;
    outPort.owner = newOwner;
}
