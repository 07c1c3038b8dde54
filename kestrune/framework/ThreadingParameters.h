#pragma once

#include <string>
#include <vector>

#include "core/ErrorValue.h"
#include "framework/NodeParameter.h"

class GenericParallelProcessor;

// The three threading messages of a node that splits its work: the settings
// are stored when a message changes them and handed to every processor of the
// node before its next run. They never dirty the outputs: the image stays the
// same.
class ThreadingParameters {
public:
    static constexpr const char* kThreadCountName = "setNumCpuThreads";
    static constexpr const char* kModelName = "setThreadingModel";
    static constexpr const char* kGroupName = "setThreadingGroupId";

    // `groupDefault` is what the plug-in reports for the group; it starts as "default".
    explicit ThreadingParameters(ParameterList& list, ParameterDefault groupDefault = "default");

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
