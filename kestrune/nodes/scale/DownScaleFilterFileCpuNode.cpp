/*
 * Filters each input image on the CPU with the filter set read from the XML file named by its
 * setting. A new path raises mReload, and the next frame loads the file. Only a successful load
 * lowers the flag, so a failing file is retried each frame. The output image is reused across
 * frames unless a consumer still shares its planes, and every failure is logged and rethrown with
 * the node id.
 */
#include "nodes/scale/DownScaleFilterFileCpuNode.h"

#include "nodes/scale/DownScaleCpuNode.h"
#include "nodes/scale/MultiphaseFilterSetApply.h"
#include "nodes/scale/SettingsAnswer.h"

const char* const DownScaleFilterFileCpuNode::kType = "DownScaleFilterFile";

DownScaleFilterFileCpuNode::DownScaleFilterFileCpuNode(const ElementIdHashedString& id,
                                                       const Brovik::ImgAlignment& alignment,
                                                       Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true),
      DownScaleFilterFileNodeBase(id) {}

DownScaleFilterFileCpuNode::~DownScaleFilterFileCpuNode() = default;

Node::MsgResult DownScaleFilterFileCpuNode::receiveMsg(const NamedValue& message) {
    // Switching the node off or on makes its outputs dirty as well.
    return answerSettingsFirst(
        parseMessage(message), [this] { setDirty(); },
        [&] {
            const MsgResult result = NodeImgProcMonadic::receiveMsg(message);
            if (result.outputsDirty) {
                setDirty();
            }
            return result;
        });
}

void DownScaleFilterFileCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        if (mReload) {
            const ErrorValue loaded = loadFilterFile();
            if (loaded.isError()) {
                throw loaded;
            }
            mReload = false;
        }
        const Image& in = inPort.getData();
        releaseIfShared(mOutput);
        // A failed load throws before this line. loadFilterFile has already emptied mFilterSet by
        // then, so no stale set is ever applied.
        const ErrorValue applied = applyFilterSet(mOutput, in, mFilterSet);
        if (applied.isError()) {
            throw applied;
        }
        outPort.setImage(mOutput);
        outPort.setMetaData(inPort.getMetaData());
    } catch (ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        throw failure.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}
