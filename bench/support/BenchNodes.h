#pragma once

#include <string>
#include <vector>

#include "framework/Node.h"
#include "framework/NodeImgProcRoot.h"
#include "framework/NodePortImg.h"

// Nodes that hand a bench's ready image to the node under test.
namespace kestrune_bench {

// A root node whose out port the bench fills; it computes nothing.
class Source : public NodeImgProcRootMonadic {
public:
    Source()
        : NodeImgProcRootMonadic(ElementIdHashedString("Source", "s"), Brovik::ImgAlignment(),
                                 nullptr) {}
    void inputManagerAttached() override {}
    bool wantsRun() override { return false; }

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {}
};

// A bare node with one out port "out" that the bench fills.
class Producer : public NodeImgValue {
public:
    Producer() : NodeImgValue(ElementIdHashedString("Producer", "p")), out(this, "out") {}
    std::vector<NodeConnection> getInternalEdges() override { return {}; }
    NodePortOut* getOutPort(const std::string&) override { return &out; }
    NodePortIn* getInPort(const std::string&) override { return nullptr; }
    void setDirty() override {}
    MsgResult receiveMsg(const NamedValue& message) override { return unknownMessage(message); }
    void reparentPorts(Node*) override {}

    NodePortOutImg out;
};

}  // namespace kestrune_bench
