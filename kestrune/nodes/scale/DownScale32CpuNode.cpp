/*
 * Runs the nine-tap 3:2 kernel over each input image on the CPU. receiveMsg hands
 * answerSettingsFirst the kernel settings' answer, a callback that marks the node dirty, and the
 * image node's own handler. Each frame rebuilds the filter set only after a setting changed,
 * filters into an output image kept across frames, and passes on the input's metadata. Every
 * failure is logged and rethrown with the node id added.
 */
#include "nodes/scale/DownScale32CpuNode.h"

#include "nodes/scale/DownScaleCpuNode.h"
#include "nodes/scale/MultiphaseFilterSetApply.h"
#include "nodes/scale/SettingsAnswer.h"

const char* const DownScale32CpuNode::kType = "DownScale32";
const char* const DownScale32CpuNode::kPresetType = "DownScale32Preset";

DownScale32CpuNode::DownScale32CpuNode(const ElementIdHashedString& id,
                                       const Brovik::ImgAlignment& alignment,
                                       Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true), DownScale32NodeBase(id) {}

DownScale32CpuNode::~DownScale32CpuNode() = default;

Node::MsgResult DownScale32CpuNode::receiveMsg(const NamedValue& message) {
    return answerSettingsFirst(
        parseMessage(message), [this] { setDirty(); },
        [&] { return NodeImgProcMonadic::receiveMsg(message); });
}

void DownScale32CpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        const Image& in = inPort.getData();
        // This does nothing unless a setting changed. It runs before the output is touched, so a
        // bad kernel leaves the previous output image as it was.
        ErrorValue result = updateFilterSet();
        if (result.isError()) {
            throw result;
        }
        // This must come before applyFilterSet. When a consumer still holds the planes, they are
        // dropped, so the filter writes into new ones instead of over a frame still in use.
        releaseIfShared(mOutput);
        result = applyFilterSet(mOutput, in, mFilterSet);
        if (result.isError()) {
            throw result;
        }
        outPort.setImage(mOutput);
        outPort.setMetaData(inPort.getMetaData());
    } catch (ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        throw failure.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}
