/*
 * Runs the nine-tap 3:2 kernel on the GPU as a horizontal and a vertical shader pass. init and
 * every changed setting raise mRebuildShaders. The next frame then refills the set, checks the
 * output size and rebuilds both shaders; only a frame that gets through all three lowers the flag.
 */
#include "nodes/scale/DownScale32GpuNode.h"

#include "nodes/scale/SettingsAnswer.h"

DownScale32GpuNode::DownScale32GpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : DownScaleGpuPassNode(id, context), DownScale32NodeBase(id) {}

DownScale32GpuNode::~DownScale32GpuNode() = default;

void DownScale32GpuNode::init() {
    DownScaleGpuPassNode::init();
    mRebuildShaders = true;
}

Node::MsgResult DownScale32GpuNode::receiveMsg(const NamedValue& message) {
    return answerSettingsFirst(
        parseMessage(message),
        [this] {
            mRebuildShaders = true;
            setDirty();
        },
        [&] { return DownScaleGpuPassNode::receiveMsg(message); });
}

void DownScale32GpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        vandor::Texture& input = inPort.getData();
        if (mRebuildShaders) {
            vandor::throwIfError(updateFilterSet());
        }
        // The size is checked before the shaders are built, so an invalid set or an empty output
        // leaves the flag raised.
        const Size size = outputSize(input.getWidth(), input.getHeight(), mFilterSet, PassesBoth);
        if (mRebuildShaders) {
            buildShaders(mFilterSet);
            mRebuildShaders = false;
        }
        drawPasses(input, size, PassesBoth);
    } catch (const ErrorValue& failure) {
        failFrame(failure);
    }
}
