/*
 * Builds the two-input CPU image node: both in ports get the same policy, all three ports go into
 * the port table, and out-port failures name the node.
 */
#include "framework/NodeImgProcDyadic.h"

NodeImgProcDyadic::NodeImgProcDyadic(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator,
                                     DataAccessPolicy inPolicy)
    : NodeImgProc(id, alignment, allocator),
      inPort0(this, "in0"),
      inPort1(this, "in1"),
      outPort(this, "out") {
    // Set before the ports are added to the table. With DataAccessUnset, the node type must set
    // each policy itself.
    inPort0.dataAccessPolicy = inPolicy;
    inPort1.dataAccessPolicy = inPolicy;
    ports().add(inPort0);
    ports().add(inPort1);
    ports().add(outPort);
    nameNodeInOutPortFailure();
}

std::vector<NodeConnection> NodeImgProcDyadic::getInternalEdges() {
    return ports().everyPath();
}
