#include "framework/NodeImgProcKadic.h"

#include "framework/PortLookup.h"

NodeImgProcKadic::NodeImgProcKadic(int32_t, int32_t, const ElementIdHashedString& id,
                                   const Brovik::ImgAlignment& alignment,
                                   Oxel::Memory::MemAllocator* allocator)
    : NodeImgProc(id, alignment, allocator) {
    outPorts.push_back(std::make_unique<NodePortOutImg>(this, "out"));
}

NodePortOut* NodeImgProcKadic::getOutPort(const std::string& portName) {
    if (NodePortOutImg* port = findPort(outPorts, portName)) {
        return port;
    }
    failOutPort(*this, portName);
}

NodePortIn* NodeImgProcKadic::getInPort(const std::string& portName) {
    if (NodePortInImg* port = findPort(inPorts, portName)) {
        return port;
    }
    failInPort(*this, portName);
}

void NodeImgProcKadic::setDirty() {
    for (const auto& port : outPorts) {
        port->dirty = true;
    }
}

Node::MsgResult NodeImgProcKadic::receiveMsg(const NamedValue& message) {
    return unknownMessage(message);
}

void NodeImgProcKadic::reparentPorts(Node* newOwner) {
    for (const auto& port : inPorts) {
        port->owner = newOwner;
    }
    for (const auto& port : outPorts) {
        port->owner = newOwner;
    }
}
