#pragma once

#include <vector>

#include "framework/NodeGpuProcKadic.h"

// Two textures in ("in0", "in1"), one out ("out"); see NodeGpuProc.h.
class NodeGpuProcDyadic : public NodeGpuProcKadic {
public:
    NodeGpuProcDyadic(const ElementIdHashedString& id, vandor::GpuContext* context);

    std::vector<NodeConnection> getInternalEdges() override;

    NodePortInTexture& inPort0;
    NodePortInTexture& inPort1;
    NodePortOutTexture& outPort;
};
