/*
 * Resets the save coordinator explicitly, so it is destroyed before the status updater member.
 */
#include "graph/FileOutputManager.h"

FileOutputManager::FileOutputManager(SaveCoordinator::GlobalErrorSink globalError)
    : ErrorObject(PLAIN, "OutputManager"),
      coordinator_(new SaveCoordinator(std::move(globalError))) {}

FileOutputManager::~FileOutputManager() {
    coordinator_.reset();
}
