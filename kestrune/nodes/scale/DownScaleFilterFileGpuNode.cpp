/*
 * Runs the filter set from the XML file on the GPU, always as both shader passes. While mReload is
 * up, a frame loads the file, checks the output size and rebuilds both shaders before lowering the
 * flag. A failure in any of the three keeps the flag up, and the next frame starts over.
 */
#include "nodes/scale/DownScaleFilterFileGpuNode.h"

#include "nodes/scale/SettingsAnswer.h"

DownScaleFilterFileGpuNode::DownScaleFilterFileGpuNode(const ElementIdHashedString& id,
                                                       vandor::GpuContext* context)
    : DownScaleGpuPassNode(id, context), DownScaleFilterFileNodeBase(id) {}

DownScaleFilterFileGpuNode::~DownScaleFilterFileGpuNode() = default;

Node::MsgResult DownScaleFilterFileGpuNode::receiveMsg(const NamedValue& message) {
    return answerSettingsFirst(
        parseMessage(message), [this] { setDirty(); },
        [&] { return DownScaleGpuPassNode::receiveMsg(message); });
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
