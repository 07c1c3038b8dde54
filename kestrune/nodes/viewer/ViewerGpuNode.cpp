/*
 * Builds the GPU viewer with a propagating in port, and passes its input texture and metadata on.
 */
#include "nodes/viewer/ViewerGpuNode.h"

#include "nodes/viewer/ViewerFailure.h"

ViewerGpuNode::ViewerGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessPropagate, false) {}

void ViewerGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    runGuarded(*this, [this] {
        outPort.setTexture(inPort.getData());
        outPort.setMetaData(inPort.getMetaData());
    });
}
