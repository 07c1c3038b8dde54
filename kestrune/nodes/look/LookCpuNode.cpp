#include "nodes/look/LookCpuNode.h"

#include <boost/any.hpp>

#include "framework/ParallelProcessor.h"
#include "framework/ThreadingModel.h"
#include "framework/ThreadingParameters.h"
#include "nodes/look/ColorDecisionListSourceMode.h"

LookCpuNode::LookCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                         Oxel::Memory::MemAllocator* allocator, bool modelRequired)
    : ColorCpuNode(id, alignment, allocator), modelRequired_(modelRequired) {}

void LookCpuNode::useWorker(GenericParallelProcessor& worker) {
    worker_ = &worker;
    useParallelProcessor(worker);
}

Node::MsgResult LookCpuNode::receiveMsg(const NamedValue& message) {
    if (message.name == ThreadingParameters::kModelName) {
        const std::string* model = boost::any_cast<std::string>(&message.value);
        if (model != nullptr) {
            const ErrorValue refused = checkThreadingModel(*model);
            if (refused.isError()) {
                MsgResult answer;
                return answer.setError(Failed, "%s: %s", getId().toString().c_str(),
                                       refused.getMsg().c_str());
            }
        }
    }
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
    if (message.name == ThreadingParameters::kModelName && answer.returnType == Handled) {
        modelReceived_ = true;
    }
    return answer;
}

void LookCpuNode::requireThreadingModel() const {
    if (modelRequired_ && !modelReceived_) {
        throw checkThreadingModel(std::string()).addMessage("setThreadingModel failed");
    }
}

void LookCpuNode::runWorker() {
    const ErrorValue result = worker_->run();
    if (result.isError()) {
        throw result;
    }
}

void LookCpuNode::publish(const NamedValue& value) {
    publishSaved(*this, value);
}
