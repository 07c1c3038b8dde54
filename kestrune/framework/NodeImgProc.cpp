/*
 * Implements the CPU image node base. process passes a disabled node through, runs init once,
 * applies pending threading settings, runs compute, and marks the outputs dirty if compute throws.
 * The node owns its allocator and uses it, with its alignment, for every image it produces.
 * Threading parameters are created only when a parallel processor is added.
 */
#include "framework/NodeImgProc.h"

#include "framework/PortLookup.h"
#include "framework/ThreadingParameters.h"

// A clone is kept, so the node owns its allocator independently of the caller's; with null, it
// falls back to StandardMemAllocator.
NodeImgProc::NodeImgProc(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                         Oxel::Memory::MemAllocator* allocator)
    : Node(id),
      alignment(alignment),
      allocator(allocator != nullptr ? allocator->clone()
                                     : new Oxel::Memory::StandardMemAllocator()) {}

NodeImgProc::~NodeImgProc() = default;

void NodeImgProc::process(NodePortOut* requestedPort, const NodeProcessInfo* info) {
    if (passThroughIfDisabled()) {
        return;
    }
    initOnce();
    // Settings are applied after init and before compute. A failure is thrown before compute runs,
    // so the outputs keep their state.
    if (threading_) {
        const ErrorValue applied = threading_->applyIfPending();
        if (applied.isError()) {
            throw applied;
        }
    }
    try {
        compute(requestedPort, info);
    } catch (...) {
        // An output marked produced before the failure holds no valid data.
        setDirty();
        throw;
    }
}

NodePortOut* NodeImgProc::getOutPort(const std::string& portName) {
    if (NodePortOut* port = ports_.findOut(portName)) {
        return port;
    }
    // With the flag set, the failure text names the node; otherwise failOutPort gives the plain
    // text.
    if (outFailureNamesNode_) {
        failOutPortInNode(*this, portName);
    }
    failOutPort(*this, portName);
}

NodePortIn* NodeImgProc::getInPort(const std::string& portName) {
    if (NodePortIn* port = ports_.findIn(portName)) {
        return port;
    }
    failInPort(*this, portName);
}

void NodeImgProc::setDirty() {
    ports_.markOutputsDirty();
}

Node::MsgResult NodeImgProc::receiveMsg(const NamedValue& message) {
    return parameters.answer(id, message, [this]() { setDirty(); });
}

void NodeImgProc::reparentPorts(Node* newOwner) {
    ports_.reparent(newOwner);
}

NodeImgProc::Image& NodeImgProc::produceImage(NodePortOutImg& port, int32_t colors, int32_t rows,
                                              int32_t cols) {
    return port.produce(colors, rows, cols, alignment, *allocator);
}

void NodeImgProc::useParallelProcessor(GenericParallelProcessor& processor,
                                       const ParameterDefault& groupDefault) {
    // Builds the usual three-parameter form around the group default and uses the other overload.
    useParallelProcessor(processor, ThreadingParameters::usualForm(groupDefault));
}

void NodeImgProc::useParallelProcessor(GenericParallelProcessor& processor,
                                       ThreadingParameters::Form form) {
    // Created once. Later calls add more processors under the same parameters, and the form of the
    // first call is kept.
    if (!threading_) {
        threading_ = std::make_unique<ThreadingParameters>(parameters, std::move(form));
    }
    threading_->add(processor);
}
