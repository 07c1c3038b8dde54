/*
 * Extends the threaded colour CPU node with a single worker, a threading-model check that answers
 * a refusal as a failed message result, and a switch for whether a model is required. useWorker
 * must be called before runWorker, because runWorker dereferences the stored worker.
 */
#include "nodes/look/LookCpuNode.h"

#include <boost/any.hpp>

#include <utility>

#include "framework/ParallelProcessor.h"
#include "framework/ThreadingModel.h"
#include "framework/ThreadingParameters.h"
#include "nodes/look/ColorDecisionListSourceMode.h"

LookCpuNode::LookCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                         Oxel::Memory::MemAllocator* allocator, bool modelRequired)
    : ThreadedColorCpuNode(id, alignment, allocator), modelRequired_(modelRequired) {}

void LookCpuNode::useWorker(GenericParallelProcessor& worker, ThreadingParameters::Form threading) {
    worker_ = &worker;
    useParallelProcessor(worker, std::move(threading));
}

Node::MsgResult LookCpuNode::receiveMsg(const NamedValue& message) {
    if (message.name == ThreadingParameters::kModelName) {
        const std::string* model = boost::any_cast<std::string>(&message.value);
        if (model != nullptr) {
            // A refused model is answered here. An accepted model, a non-string value and every
            // other message go on to the base receiveMsg.
            const ErrorValue refused = checkThreadingModel(*model);
            if (refused.isError()) {
                MsgResult answer;
                return answer.setError(Failed, "%s: %s", getId().toString().c_str(),
                                       refused.getMsg().c_str());
            }
        }
    }
    return ThreadedColorCpuNode::receiveMsg(message);
}

void LookCpuNode::requireThreadingModel() const {
    if (modelRequired_) {
        // Without modelRequired_, the base check is skipped, so frames run even when no model has
        // been received.
        ThreadedColorCpuNode::requireThreadingModel();
    }
}

void LookCpuNode::runWorker() {
    // worker_ is null until useWorker has run.
    ThreadedColorCpuNode::runWorker(*worker_);
}

void LookCpuNode::publish(const NamedValue& value) {
    publishSaved(*this, value);
}
