/*
 * Keeps a node's three threading parameters and the processors they configure. The constructors
 * register the parameters in the node's list, and each parameter's change callback sets pending_;
 * add() sets it as well. applyIfPending hands model, group and count to every added processor. It
 * clears pending_ only when all of them succeed, so a failed apply is tried again at the next
 * call.
 */
#include "framework/ThreadingParameters.h"

#include "framework/ParallelProcessor.h"
#include "framework/ThreadingModel.h"

// Fields in Form order: count name, count "1", model name, model "default", listsModels,
// checksModel, the group default built from "default" and the caller's reported value, and
// affectsOutput false.
ThreadingParameters::Form ThreadingParameters::usualForm(ParameterDefault groupDefault) {
    return Form{kThreadCountName,
                "1",
                kModelName,
                "default",
                true,
                true,
                {"default", std::move(groupDefault.reported)},
                false};
}

ThreadingParameters::ThreadingParameters(ParameterList& list, ParameterDefault groupDefault)
    : ThreadingParameters(list, usualForm(std::move(groupDefault))) {}

// Only when checksModel is set does the model get a check, through checkThreadingModel. Only when
// listsModels is set are the model names given as allowed values.
ThreadingParameters::ThreadingParameters(ParameterList& list, Form form)
    : threadCount(list, std::move(form.threadCountName), std::move(form.threadCountDefault),
                  NodeParameter<int>::Check(), {}, form.affectsOutput),
      model(list, std::move(form.modelName), std::move(form.modelDefault),
            form.checksModel ? NodeParameter<std::string>::Check([](const std::string& name) {
                return checkThreadingModel(name);
            })
                             : NodeParameter<std::string>::Check(),
            form.listsModels ? getThreadingModelNames() : std::vector<std::string>(),
            form.affectsOutput),
      group(list, kGroupName, std::move(form.groupDefault), NodeParameter<std::string>::Check(), {},
            form.affectsOutput) {
    for (NodeParameterBase* setting :
         std::vector<NodeParameterBase*>{&threadCount, &model, &group}) {
        // The callbacks capture this; copying is deleted, so each callback marks the object that
        // owns the parameter.
        setting->whenChanged([this] { pending_ = true; });
    }
}

void ThreadingParameters::add(GenericParallelProcessor& processor) {
    // A processor added after an apply has not yet received the settings, so the next apply has to
    // run even when no setting changed.
    processors_.push_back(&processor);
    pending_ = true;
}

ErrorValue ThreadingParameters::applyIfPending() {
    if (!pending_) {
        return ErrorValue();
    }
    for (GenericParallelProcessor* processor : processors_) {
        ErrorValue result = processor->setThreadingModel(model);
        // On a failure, the processors before this one keep the new settings and the later ones
        // keep their old settings. pending_ stays true.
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
    // Reached only after every processor took all three settings.
    pending_ = false;
    return ErrorValue();
}
