/*
 * Runs the "DownScale" node on the CPU. Each frame picks one of three paths: a copy of the input
 * when the node is off at index 0, the engine path for methods below kMultiphaseMethod, or a
 * multiphase filter set built from the current settings. The output image is kept across frames
 * unless a consumer still shares it. Failures are logged and rethrown with the node id, except
 * errors of the multiphase path, which leave as they are.
 */
#include "nodes/scale/DownScaleCpuNode.h"

#include <new>

#include "core/BasicLogger.h"
#include "nodes/scale/MultiphaseFilterSetApply.h"
#include "nodes/scale/SettingsAnswer.h"

const char* const DownScaleCpuNode::kType = "DownScale";

void releaseIfShared(Brovik::img<unsigned short>& image) {
    for (const Brovik::matrix<unsigned short>& plane : image.planes()) {
        // For example, planes held by mOutput and the out port count 2 and are kept. A third
        // holder makes 3, and the whole image is cleared, so the next frame allocates instead of
        // writing over data still being read.
        if (plane.memory().use_count() > 2) {
            image.clear();
            return;
        }
    }
}

bool debugLinesOn() {
    const BasicLogger* logger = BasicLogger::instance();
    return logger != nullptr && logger->levelOn(LOG_DBG);
}

DownScaleCpuNode::DownScaleCpuNode(const ElementIdHashedString& id,
                                   const Brovik::ImgAlignment& alignment,
                                   Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true),
      DownScaleNodeBase(id, *NodeImgProc::allocator) {}

DownScaleCpuNode::~DownScaleCpuNode() = default;

Node::MsgResult DownScaleCpuNode::receiveMsg(const NamedValue& message) {
    return answerSettingsFirst(
        parseMessage(message), [this] { setDirty(); },
        [&] { return NodeImgProcMonadic::receiveMsg(message); });
}

void DownScaleCpuNode::runMultiphase(const NodeImgProc::Image& in) {
    // The set is built afresh every frame, so the multiphase path never reuses a set from an
    // earlier frame.
    MultiphaseFilterSet filterSet;
    ErrorValue failure = fillFilterSet(&filterSet);
    if (!failure.isError()) {
        failure = applyFilterSet(mOutput, in, filterSet);
    }
    if (failure.isError()) {
        throw failure;
    }
}

void DownScaleCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    const bool logging = debugLinesOn();
    if (logging) {
        debug("\n\r>>>>>>>>>>>>> Downscale Version Oct 21 2011 15:18:11 <<<<<<<<<<<<<");
    }
    const NodeImgProc::Image& in = inPort.getData();
    releaseIfShared(mOutput);
    mTimer.start();
    if (logging) {
        debug("Downscaling with method %i", mMethod);
    }
    ErrorValue result;
    try {
        if (mDownScaleOff && mDownScaleIndex == 0) {
            mOutput.resize(in.colors(), in.rows(), in.cols(), alignment, *NodeImgProc::allocator);
            mOutput.copy(in);
        } else if (mMethod < kMultiphaseMethod) {
            result = runDownscale(mOutput, in);
        } else {
            runMultiphase(in);
        }
    } catch (const std::bad_alloc&) {
        // An allocator that throws instead of answering must not take the
        // exception past the node.
        result = ErrorValue("out of memory downscaling a %dx%d image of %d planes", in.cols(),
                            in.rows(), in.colors());
    } catch (const ErrorValue& failure) {
        // This repeats the branch test above, so only an error from runMultiphase is rethrown as
        // is. Errors from the copy and engine paths are logged and wrapped below.
        if (mMethod >= kMultiphaseMethod && !(mDownScaleOff && mDownScaleIndex == 0)) {
            throw;
        }
        result = failure;
    }
    // The time is measured even on failure, so failed frames also get the bench line.
    const double seconds = mTimer.elapsed();
    if (logging) {
        debug("process: BENCH Downscale %.2f ms", seconds * 1000.0);
    }
    if (result.isError()) {
        error("process failed: %s", result.getMsg().c_str());
        throw result.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
    outPort.setImage(mOutput);
    outPort.setMetaData(inPort.getMetaData());
}
