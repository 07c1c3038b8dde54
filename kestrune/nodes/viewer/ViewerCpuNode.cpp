/*
 * Builds the CPU viewer with a propagating in port, and copies its input image and metadata to
 * "out".
 */
#include "nodes/viewer/ViewerCpuNode.h"

#include "nodes/viewer/ViewerFailure.h"

ViewerCpuNode::ViewerCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                             Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessPropagate, false) {}

void ViewerCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    // Failures, such as an unconnected input, are logged and rethrown naming the node.
    runGuarded(*this, [this] {
        outPort.setImage(inPort.getData());
        outPort.setMetaData(inPort.getMetaData());
    });
}
