#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/NodeImgProcKadic.h"
#include "framework/RootNode.h"

// A CPU source node: no in ports, the out port "out", the "mode" message; see
// NodeImgProc.h. A node type defines inputManagerAttached and wantsRun too.
class NodeImgProcRoot : public NodeImgProcKadic, public RootNode {
public:
    // Always one out port, whatever the count.
    NodeImgProcRoot(int32_t outPortCount, const ElementIdHashedString& id,
                    const Brovik::ImgAlignment& alignment, Oxel::Memory::MemAllocator* allocator);

    std::vector<NodeConnection> getInternalEdges() override { return {}; }
    // Attaches the per-image metadata of the node's bound inputs.
    void init() override;
    // Always throws: a source has no inputs.
    NodePortIn* getInPort(const std::string& portName) override;
    // Knows "mode" and the node's parameters.
    MsgResult receiveMsg(const NamedValue& message) override;
};

// The source node with its single out port at hand.
class NodeImgProcRootMonadic : public NodeImgProcRoot {
public:
    NodeImgProcRootMonadic(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                           Oxel::Memory::MemAllocator* allocator);

    NodePortOutImg& outPort;
};
