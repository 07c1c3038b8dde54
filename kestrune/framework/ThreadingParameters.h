#pragma once

#include <string>
#include <vector>

#include "core/ErrorValue.h"
#include "framework/NodeParameter.h"

class GenericParallelProcessor;

// The three threading messages of a node that splits its work: the settings
// are stored when a message changes them and handed to every processor of the
// node before its next run. In the usual form they never dirty the outputs:
// the image stays the same.
class ThreadingParameters {
public:
    static constexpr const char* kThreadCountName = "setNumCpuThreads";
    static constexpr const char* kModelName = "setThreadingModel";
    static constexpr const char* kGroupName = "setThreadingGroupId";

    // How a node's three messages are declared. The usual form: the count
    // starts at 1, model and group at "default"; a model outside
    // getThreadingModelNames() is refused at once; a change leaves the
    // outputs clean. Nodes that answered otherwise before keep their form.
    struct Form {
        ParameterName threadCountName;
        ParameterDefault threadCountDefault;
        ParameterName modelName;
        ParameterDefault modelDefault;
        // Reported as the model's allowed values.
        bool listsModels;
        // When false any model text is stored; the processor refuses it at the next run.
        bool checksModel;
        ParameterDefault groupDefault;
        bool affectsOutput;
    };
    static Form usualForm(ParameterDefault groupDefault = "default");

    // `groupDefault` is what the plug-in reports for the group; it starts as "default".
    explicit ThreadingParameters(ParameterList& list, ParameterDefault groupDefault = "default");
    ThreadingParameters(ParameterList& list, Form form);

    ThreadingParameters(const ThreadingParameters&) = delete;
    ThreadingParameters& operator=(const ThreadingParameters&) = delete;

    // Not owned; each gets the settings at the next apply.
    void add(GenericParallelProcessor& processor);

    // Hands the settings to every processor when they changed since the last
    // success (and before the first run): model, then group, then count. The
    // first failure ends it, with the failing setter named in front.
    ErrorValue applyIfPending();
    bool pending() const { return pending_; }

    NodeParameter<int> threadCount;
    NodeParameter<std::string> model;
    NodeParameter<std::string> group;

private:
    std::vector<GenericParallelProcessor*> processors_;
    bool pending_ = true;
};
