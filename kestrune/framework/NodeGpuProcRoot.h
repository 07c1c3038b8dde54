#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/NodeGpuProcKadic.h"
#include "framework/RootNode.h"

// A GPU source node: no in ports, the out port "out", the "mode" message; the
// meta node hands it the input manager. A node type defines
// inputManagerAttached and wantsRun too.
class NodeGpuProcRoot : public NodeGpuProcKadic, public RootNode {
public:
    NodeGpuProcRoot(const ElementIdHashedString& id, vandor::GpuContext* context);

    std::vector<NodeConnection> getInternalEdges() override { return {}; }
    // Loads the entry points and attaches the metadata of the node's bound inputs.
    void init() override;
    // Always throws: a source has no inputs.
    NodePortIn* getInPort(const std::string& portName) override;
    MsgResult receiveMsg(const NamedValue& message) override;

    NodePortOutTexture& outPort;
};
