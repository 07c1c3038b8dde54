#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/NodeGpuProc.h"

// Texture ports in lists owned by the node: n in ports ("in" for one, "in0",
// "in1", ... for more) and the out port "out"; the concrete node defines its
// edges. See NodeGpuProc.h.
class NodeGpuProcKadic : public NodeGpuProc {
public:
    // The out port count is not used: there is always one.
    NodeGpuProcKadic(int32_t inPortCount, int32_t outPortCount, const ElementIdHashedString& id,
                     vandor::GpuContext* context);

    std::vector<std::unique_ptr<NodePortInTexture>> inPorts;
    std::vector<std::unique_ptr<NodePortOutTexture>> outPorts;
};
