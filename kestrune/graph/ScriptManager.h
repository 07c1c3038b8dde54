#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/ErrorObject.h"

// Runs the scripts of a save job; nothing in the library gives it one, so it
// only holds its empty handles.
class JobScriptRunner : public ErrorObject {
public:
    JobScriptRunner() : ErrorObject(PLAIN, "JobScriptRunner") {}

    std::shared_ptr<void> scriptHandle;
    std::string text;
    std::shared_ptr<void> contextHandle;
};

// The scripts a host may add, by name, and the runner handed to the output
// image collector. Logs under the render manager's name.
class ScriptManager : public ErrorObject {
public:
    struct Script {
        std::string text;
    };

    ScriptManager() : ErrorObject(PLAIN, "RenderManager") {}

    JobScriptRunner* getJobScriptRunner() { return &runner_; }

private:
    std::map<std::string, Script> scripts_;
    JobScriptRunner runner_;
};
