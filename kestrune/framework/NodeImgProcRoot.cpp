/*
 * Provides the CPU source node: no inputs, one output list entry, and handling for the "mode"
 * message. A node of this kind attaches image metadata when it is initialised.
 */
#include "framework/NodeImgProcRoot.h"

// The count argument is ignored; the base always gets zero in ports and one out port.
NodeImgProcRoot::NodeImgProcRoot(int32_t, const ElementIdHashedString& id,
                                 const Brovik::ImgAlignment& alignment,
                                 Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcKadic(0, 1, id, alignment, allocator) {}

void NodeImgProcRoot::init() {
    debug("Initializing");
    attachImageMetaData(*this);
}

NodePortIn* NodeImgProcRoot::getInPort(const std::string&) {
    throw ErrorValue("root nodes do not have input ports");
}

Node::MsgResult NodeImgProcRoot::receiveMsg(const NamedValue& message) {
    // Other names, parameters included, go to the base.
    if (message.name != kModeMessageName) {
        return NodeImgProcKadic::receiveMsg(message);
    }
    return receiveMode(*this, message);
}

NodeImgProcRootMonadic::NodeImgProcRootMonadic(const ElementIdHashedString& id,
                                               const Brovik::ImgAlignment& alignment,
                                               Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcRoot(1, id, alignment, allocator), outPort(*outPorts.front()) {}
