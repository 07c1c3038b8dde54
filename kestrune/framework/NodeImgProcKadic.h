#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/NodeImgProc.h"
#include "framework/NodePortImg.h"

// Image ports in lists owned by the node: the in list starts empty and the
// out list holds "out". A concrete node adds its own ports to the lists and
// defines its edges; see NodeImgProc.h.
class NodeImgProcKadic : public NodeImgProc {
public:
    NodeImgProcKadic(int32_t inPortCount, int32_t outPortCount, const ElementIdHashedString& id,
                     const Brovik::ImgAlignment& alignment, Oxel::Memory::MemAllocator* allocator);

    std::vector<std::unique_ptr<NodePortInImg>> inPorts;
    std::vector<std::unique_ptr<NodePortOutImg>> outPorts;
};
