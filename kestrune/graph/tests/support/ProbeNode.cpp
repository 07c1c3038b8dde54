/*
 * Implements the probe test node. The constructor builds one image in port per (name, policy) pair
 * and one recording out port per name. A run reads every connected input and gives every out port
 * a 1x1 image. Runs and frees append to one event vector owned by the test, so their relative
 * order can be asserted. Messages are recorded and answered from a map.
 */
#include "graph/tests/support/ProbeNode.h"

#include "core/MemAllocator.h"
#include "framework/PortLookup.h"

namespace kestrune_test {

bool ProbeOutPort::freeData() {
    events_.push_back("free " + owner->getId().getInstanceName() + "." + getName());
    // Records the free first, then returns whatever the base port's freeData returns.
    return NodePortOutImg::freeData();
}

ProbeNode::ProbeNode(const std::string& name, ProbeEvents& events, const InPorts& ins,
                     const std::vector<std::string>& outs, const std::string& type)
    : Node(ElementIdHashedString(type, name)), events_(events) {
    for (const auto& port : ins) {
        inPorts.push_back(std::make_unique<NodePortInImg>(this, port.first));
        // Each in port's access policy comes from the second half of its pair.
        inPorts.back()->dataAccessPolicy = port.second;
    }
    for (const std::string& port : outs) {
        outPorts.push_back(std::make_unique<ProbeOutPort>(this, port, events));
    }
}

std::vector<NodeConnection> ProbeNode::getInternalEdges() {
    if (edges) {
        return *edges;
    }
    std::vector<NodeConnection> all;
    for (const auto& in : inPorts) {
        for (const auto& out : outPorts) {
            // Every in port linked to every out port: two inputs and three outputs give six
            // connections.
            all.emplace_back(in->getId(), out->getId());
        }
    }
    return all;
}

void ProbeNode::process(NodePortOut*, const NodeProcessInfo*) {
    initOnce();
    ++processCount;
    events_.push_back("run " + id.getInstanceName());
    for (const auto& in : inPorts) {
        // Unconnected in ports are skipped, so getData is only asked of ports that have a source.
        if (in->connectedPort != nullptr) {
            in->getData();
        }
    }
    // One 1x1, single-channel image is built per run and given to every out port.
    NodePortOutImg::Image image(1, 1, 1, Brovik::ImgAlignment(),
                                Oxel::Memory::StandardMemAllocator());
    for (const auto& out : outPorts) {
        out->setImage(image);
    }
}

NodePortOut* ProbeNode::getOutPort(const std::string& portName) {
    if (NodePortOut* port = findPort(outPorts, portName)) {
        return port;
    }
    failOutPort(*this, portName);
}

NodePortIn* ProbeNode::getInPort(const std::string& portName) {
    if (NodePortIn* port = findPort(inPorts, portName)) {
        return port;
    }
    failInPort(*this, portName);
}

void ProbeNode::setDirty() {
    for (const auto& out : outPorts) {
        out->dirty = true;
    }
}

Node::MsgResult ProbeNode::receiveMsg(const NamedValue& message) {
    // Every message name is recorded, whether or not it has an answer.
    received.push_back(message.name);
    const auto found = answers.find(message.name);
    if (found == answers.end()) {
        return unknownMessage(message);
    }
    return found->second;
}

// Moves every in and out port, not just one kind, to the new owner.
void ProbeNode::reparentPorts(Node* newOwner) {
    for (const auto& in : inPorts) {
        in->owner = newOwner;
    }
    for (const auto& out : outPorts) {
        out->owner = newOwner;
    }
}

}  // namespace kestrune_test
