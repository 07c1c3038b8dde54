#include "nodes/scale/DownScaleFilterFileGpuNode.h"

DownScaleFilterFileGpuNode::DownScaleFilterFileGpuNode(const ElementIdHashedString& id,
                                                       vandor::GpuContext* context)
    : DownScaleGpuPassNode(id, context), DownScaleFilterFileNodeBase(id) {}

DownScaleFilterFileGpuNode::~DownScaleFilterFileGpuNode() = default;

Node::MsgResult DownScaleFilterFileGpuNode::receiveMsg(const NamedValue& message) {
    MsgResult result = parseMessage(message);
    if (result.outputsDirty) {
        setDirty();
    } else if (result.returnType == UnknownMessage) {
        return DownScaleGpuPassNode::receiveMsg(message);
    }
    return result;
}

void DownScaleFilterFileGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        vandor::Texture& input = inPort.getData();
        if (mReload) {
            vandor::throwIfError(loadFilterFile());
        }
        const Size size = outputSize(input.getWidth(), input.getHeight(), mFilterSet, PassesBoth);
        if (mReload) {
            buildShaders(mFilterSet);
            mReload = false;
        }
        drawPasses(input, size, PassesBoth);
    } catch (const ErrorValue& failure) {
        failFrame(failure);
    }
}
