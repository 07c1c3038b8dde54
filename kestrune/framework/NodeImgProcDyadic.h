#pragma once

#include <string>
#include <vector>

#include "framework/NodeImgProc.h"
#include "framework/NodePortImg.h"

// Two images in ("in0", "in1"), one image out ("out"); see NodeImgProc.h.
class NodeImgProcDyadic : public NodeImgProc {
public:
    NodeImgProcDyadic(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator);

    std::vector<NodeConnection> getInternalEdges() override;

    NodePortInImg inPort0;
    NodePortInImg inPort1;
    NodePortOutImg outPort;
};
