#pragma once

#include <string>
#include <vector>

#include "framework/DisableSwitch.h"
#include "framework/NodeImgProc.h"
#include "framework/NodePortImg.h"

// One image in ("in"), one image out ("out"); the common CPU node. A concrete
// node sets canDisable and the in port's policy in its constructor, and starts
// its process with
//     if (passThroughIfDisabled()) return;
//     initOnce();
class NodeImgProcMonadic : public NodeImgProc {
public:
    NodeImgProcMonadic(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                       Oxel::Memory::MemAllocator* allocator);

    std::vector<NodeConnection> getInternalEdges() override;
    NodePortOut* getOutPort(const std::string& portName) override;
    NodePortIn* getInPort(const std::string& portName) override;
    void setDirty() override;
    // Knows "disable" only.
    MsgResult receiveMsg(const NamedValue& message) override;
    void reparentPorts(Node* newOwner) override;
    // The policy the in port needs while the node is enabled.
    virtual DataAccessPolicy getDataAccessPolicy() const = 0;

    // The out port shares the input's planes and metadata; throws unless the
    // node is disabled and its in port passes data through.
    void processIfDisabled();
    bool isDisabled() const { return disabled; }

    NodePortInImg inPort;
    NodePortOutImg outPort;
    bool disabled = false;
    bool canDisable = false;

protected:
    // True when the node is disabled and has passed its input through.
    bool passThroughIfDisabled();
};
