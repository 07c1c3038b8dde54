/*
 * Runs the "DownScale" kernel on the GPU as shader passes in the direction mDirection selects.
 * init and each changed setting raise mRebuild. The next frame then refills mFilterSet from the
 * settings, checks the output size and rebuilds the shaders, lowering the flag only when all three
 * succeed. When the node is off at index 0, the input texture itself goes to the out port.
 */
#include "nodes/scale/DownScaleGpuNode.h"

#include "core/MemAllocator.h"
#include "nodes/scale/SettingsAnswer.h"

DownScaleGpuNode::DownScaleGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : DownScaleGpuPassNode(id, context),
      DownScaleNodeBase(id, Oxel::Memory::ManagedMemAllocator()) {}

DownScaleGpuNode::~DownScaleGpuNode() = default;

void DownScaleGpuNode::init() {
    DownScaleGpuPassNode::init();
    mRebuild = true;
}

Node::MsgResult DownScaleGpuNode::receiveMsg(const NamedValue& message) {
    return answerSettingsFirst(
        parseMessage(message),
        [this] {
            mRebuild = true;
            setDirty();
        },
        [&] { return DownScaleGpuPassNode::receiveMsg(message); });
}

bool DownScaleGpuNode::passThroughIfDisabled() {
    if (DownScaleGpuPassNode::passThroughIfDisabled()) {
        return true;
    }
    if (!(mDownScaleOff && mDownScaleIndex == 0)) {
        return false;
    }
    // The input texture itself is handed on, with no copy and no draw here.
    outPort.setTexture(inPort.getData());
    outPort.setMetaData(inPort.getMetaData());
    return true;
}

void DownScaleGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        vandor::Texture& input = inPort.getData();
        if (mRebuild) {
            vandor::throwIfError(fillFilterSet(&mFilterSet));
        }
        const Size size = outputSize(input.getWidth(), input.getHeight(), mFilterSet, mDirection);
        if (mRebuild) {
            buildShaders(mFilterSet);
            mRebuild = false;
        }
        drawPasses(input, size, mDirection);
    } catch (const ErrorValue& failure) {
        failFrame(failure);
    }
}
