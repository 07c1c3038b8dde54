/*
 * Implements the shared frame of the CPU colour nodes. compute runs the node type's computeColors
 * and routes any ErrorValue through failFrame, which logs it and throws it on with the node's id
 * added. ThreadedColorCpuNode screens messages: it refuses thread counts above the processor limit
 * and records that a threading model was accepted. requireThreadingModel checks that record before
 * each frame, and runWorker turns a worker's error result into a throw.
 */
#include "nodes/color/ColorCpuNode.h"

#include <boost/any.hpp>

#include "framework/ParallelProcessor.h"
#include "framework/ThreadingModel.h"
#include "framework/ThreadingParameters.h"

ColorCpuNode::ColorCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                           Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessInPlace, true) {}

void ColorCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        computeColors();
    } catch (const ErrorValue& failure) {
        failFrame(failure);
    }
}

void ColorCpuNode::failFrame(ErrorValue failure) const {
    error("process failed: %s", failure.getMsg().c_str());
    static_cast<void>(
        failure.addMessage("Processing failed in node %s", getId().toString().c_str()));
    throw failure;
}

void ColorCpuNode::copyPlanesFrom(int32_t first, const Image& in, Image& out) {
    // The loop stops at the smaller of the two plane counts, so an output with fewer planes gets
    // only the ones it has. A first index at or past that count copies nothing.
    for (int32_t c = first; c < in.colors() && c < out.colors(); ++c) {
        Brovik::matcopy(out.color(c), in.color(c));
    }
}

Node::MsgResult ThreadedColorCpuNode::receiveMsg(const NamedValue& message) {
    // A count the processors refuse would only fail the next frame: refuse the message.
    const int* count = message.name == ThreadingParameters::kThreadCountName
                           ? boost::any_cast<int>(&message.value)
                           : nullptr;
    if (count != nullptr && *count > GenericParallelProcessor::kMaxThreads) {
        MsgResult refused;
        return refused.setError(Failed, "%s: cannot process message: %s %d is more than %d threads",
                                getId().toString().c_str(), message.name.c_str(), *count,
                                GenericParallelProcessor::kMaxThreads);
    }
    MsgResult answer = ColorCpuNode::receiveMsg(message);
    // A model message counts only when the base handled it; a refused or failed one leaves every
    // later frame failing.
    if (message.name == ThreadingParameters::kModelName && answer.returnType == Handled) {
        modelReceived_ = true;
    }
    return answer;
}

void ThreadedColorCpuNode::requireThreadingModel() const {
    if (!modelReceived_) {
        // With no model received, the threading check is run on an empty model name, and its error
        // is thrown with the setThreadingModel message added.
        throw checkThreadingModel(std::string()).addMessage("setThreadingModel failed");
    }
}

void ThreadedColorCpuNode::runWorker(GenericParallelProcessor& worker) {
    const ErrorValue result = worker.run();
    if (result.isError()) {
        throw result;
    }
}
