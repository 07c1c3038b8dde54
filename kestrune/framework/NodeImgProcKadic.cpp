#include "framework/NodeImgProcKadic.h"

// Gives the CPU kadic node its port lists. Both counts are ignored here, so the in list starts
// empty and the out list holds only "out".
NodeImgProcKadic::NodeImgProcKadic(int32_t, int32_t, const ElementIdHashedString& id,
                                   const Brovik::ImgAlignment& alignment,
                                   Oxel::Memory::MemAllocator* allocator)
    : NodeImgProc(id, alignment, allocator) {
    ports().addList(inPorts);
    ports().addList(outPorts);
    outPorts.push_back(std::make_unique<NodePortOutImg>(this, "out"));
}
