/*
 * Answers port look-ups from the name maps that answer fills; a name with no entry goes to
 * failOutPort or failInPort together with this node, one function per direction.
 */
#include "framework/tests/support/PortHostNode.h"

#include "framework/PortLookup.h"

namespace kestrune_test {

NodePortOut* PortHostNode::getOutPort(const std::string& portName) {
    const auto found = outPorts_.find(portName);
    if (found == outPorts_.end()) {
        failOutPort(*this, portName);
    }
    return found->second;
}

NodePortIn* PortHostNode::getInPort(const std::string& portName) {
    const auto found = inPorts_.find(portName);
    if (found == inPorts_.end()) {
        failInPort(*this, portName);
    }
    return found->second;
}

}  // namespace kestrune_test
