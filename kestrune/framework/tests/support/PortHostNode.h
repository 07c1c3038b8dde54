#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/Node.h"
#include "framework/NodePort.h"

namespace kestrune_test {

// A node that only answers port look-ups, from ports registered by name; it
// stands for a node that wraps others and answers for their ports.
class PortHostNode : public NodeImgValue {
public:
    explicit PortHostNode(const ElementIdHashedString& id) : NodeImgValue(id) {}

    void answer(const std::string& name, NodePortOut* port) { outPorts_[name] = port; }
    void answer(const std::string& name, NodePortIn* port) { inPorts_[name] = port; }

    std::vector<NodeConnection> getInternalEdges() override { return {}; }
    NodePortOut* getOutPort(const std::string& portName) override;
    NodePortIn* getInPort(const std::string& portName) override;
    void setDirty() override {}
    MsgResult receiveMsg(const NamedValue& message) override { return unknownMessage(message); }
    void reparentPorts(Node*) override {}

private:
    std::map<std::string, NodePortOut*> outPorts_;
    std::map<std::string, NodePortIn*> inPorts_;
};

}  // namespace kestrune_test
