#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/Node.h"
#include "framework/NodePortImg.h"

namespace kestrune_test {

// What probe nodes did, in order: "run <name>" and "free <name>.<port>".
using ProbeEvents = std::vector<std::string>;

// An image out port that records when its data are freed.
class ProbeOutPort : public NodePortOutImg {
public:
    ProbeOutPort(Node* owner, const std::string& name, ProbeEvents& events)
        : NodePortOutImg(owner, name), events_(events) {}

    bool freeData() override;

private:
    ProbeEvents& events_;
};

// A node of type "Probe" with the in ports (name, policy) and out ports it is
// given; every in port feeds every out port unless edges is set. A run reads
// every linked input and fills every out port with a 1x1 image.
class ProbeNode : public Node {
public:
    using InPorts = std::vector<std::pair<std::string, DataAccessPolicy>>;

    ProbeNode(const std::string& name, ProbeEvents& events, const InPorts& inPorts,
              const std::vector<std::string>& outPorts = {"out"},
              const std::string& type = "Probe");

    std::vector<NodeConnection> getInternalEdges() override;
    void process(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
    NodePortOut* getOutPort(const std::string& portName) override;
    NodePortIn* getInPort(const std::string& portName) override;
    void setDirty() override;
    // The answer given for a message name, else "unknown message".
    MsgResult receiveMsg(const NamedValue& message) override;
    void reparentPorts(Node* newOwner) override;

    NodePortInImg& in(size_t i = 0) { return *inPorts[i]; }
    ProbeOutPort& out(size_t i = 0) { return *outPorts[i]; }

    std::vector<std::unique_ptr<NodePortInImg>> inPorts;
    std::vector<std::unique_ptr<ProbeOutPort>> outPorts;
    // When set, the internal edges instead of every in port to every out port.
    std::unique_ptr<std::vector<NodeConnection>> edges;
    std::map<std::string, MsgResult> answers;
    std::vector<std::string> received;
    int processCount = 0;

private:
    ProbeEvents& events_;
};

}  // namespace kestrune_test
