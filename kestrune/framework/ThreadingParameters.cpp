#include "framework/ThreadingParameters.h"

#include "framework/ParallelProcessor.h"
#include "framework/ThreadingModel.h"

ThreadingParameters::ThreadingParameters(ParameterList& list, ParameterDefault groupDefault)
    : threadCount(list, kThreadCountName, "1", NodeParameter<int>::Check(), {}, false),
      model(
          list, kModelName, "default",
          [](const std::string& name) { return checkThreadingModel(name); },
          getThreadingModelNames(), false),
      group(list, kGroupName, {"default", std::move(groupDefault.reported)},
            NodeParameter<std::string>::Check(), {}, false) {
    for (NodeParameterBase* setting :
         std::vector<NodeParameterBase*>{&threadCount, &model, &group}) {
        setting->whenChanged([this] { pending_ = true; });
    }
}

void ThreadingParameters::add(GenericParallelProcessor& processor) {
    processors_.push_back(&processor);
    pending_ = true;
}

ErrorValue ThreadingParameters::applyIfPending() {
    if (!pending_) {
        return ErrorValue();
    }
    for (GenericParallelProcessor* processor : processors_) {
        ErrorValue result = processor->setThreadingModel(model);
        if (result.isError()) {
            return result.addMessage("setThreadingModel failed");
        }
        result = processor->setThreadGroupId(group);
        if (result.isError()) {
            return result.addMessage("setThreadGroupId failed");
        }
        result = processor->setNumThreads(threadCount);
        if (result.isError()) {
            return result.addMessage("setNumThreads failed");
        }
    }
    pending_ = false;
    return ErrorValue();
}
