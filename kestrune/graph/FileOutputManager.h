#pragma once

#include <memory>

#include "core/ErrorObject.h"
#include "graph/ImageHandlingStatusUpdater.h"
#include "graph/SaveCoordinator.h"

// The render runtime's file-saving side: the save coordinator's thread runs
// from construction to destruction.
class FileOutputManager : public ErrorObject {
public:
    explicit FileOutputManager(SaveCoordinator::GlobalErrorSink globalError);
    // Stops the coordinator's thread (which saves what is left) first.
    ~FileOutputManager() override;

    SaveCoordinator& saveCoordinator() { return *coordinator_; }
    ImageHandlingStatusUpdater& defaultStatusUpdater() { return defaultStatusUpdater_; }

private:
    std::unique_ptr<SaveCoordinator> coordinator_;
    ImageHandlingStatusUpdater defaultStatusUpdater_;
};
