/*
 * Builds the two-input GPU node on the kadic base and reports every in-to-out path as its internal
 * edges.
 */
#include "framework/NodeGpuProcDyadic.h"

// The references are valid because the base constructor has already filled both port lists.
NodeGpuProcDyadic::NodeGpuProcDyadic(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcKadic(2, 1, id, context),
      inPort0(*inPorts[0]),
      inPort1(*inPorts[1]),
      outPort(*outPorts.front()) {}

std::vector<NodeConnection> NodeGpuProcDyadic::getInternalEdges() {
    return ports().everyPath();
}
