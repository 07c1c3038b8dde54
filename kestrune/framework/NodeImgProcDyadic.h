#pragma once

#include <string>
#include <vector>

#include "framework/NodeImgProc.h"
#include "framework/NodePortImg.h"

// Two images in ("in0", "in1"), one image out ("out"); see NodeImgProc.h.
class NodeImgProcDyadic : public NodeImgProc {
public:
    // Both in ports get inPolicy; a node type that leaves it unset must set
    // each port's policy in its constructor.
    NodeImgProcDyadic(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator,
                      DataAccessPolicy inPolicy = DataAccessUnset);

    std::vector<NodeConnection> getInternalEdges() override;

    NodePortInImg inPort0;
    NodePortInImg inPort1;
    NodePortOutImg outPort;
};
