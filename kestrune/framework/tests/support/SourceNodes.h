#pragma once

#include <string>
#include <vector>

#include "framework/Node.h"
#include "framework/NodeImgProcRoot.h"
#include "framework/NodePortImg.h"

// Stand-ins for the node before the one under test, shared by tests, benches
// and fuzz targets: the caller fills their out port.
namespace kestrune_test {

// A root node holding the image handed to the node under test; it computes
// nothing.
class ImageSource : public NodeImgProcRootMonadic {
public:
    ImageSource()
        : NodeImgProcRootMonadic(ElementIdHashedString("Source", "s"), Brovik::ImgAlignment(),
                                 nullptr) {}
    void inputManagerAttached() override {}
    bool wantsRun() override { return false; }

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {}
};

// A bare node with one out port "out"; it only answers its port.
class ImageProducer : public NodeImgValue {
public:
    ImageProducer() : NodeImgValue(ElementIdHashedString("Producer", "p")), out(this, "out") {}
    std::vector<NodeConnection> getInternalEdges() override { return {}; }
    NodePortOut* getOutPort(const std::string&) override { return &out; }
    NodePortIn* getInPort(const std::string&) override { return nullptr; }
    void setDirty() override {}
    MsgResult receiveMsg(const NamedValue& message) override { return unknownMessage(message); }
    void reparentPorts(Node*) override {}

    NodePortOutImg out;
};

}  // namespace kestrune_test
