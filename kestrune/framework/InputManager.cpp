/*
 * Keeps, per root node, a map from input name to its bound out port and handles. A recursive lock
 * guards it, so a slot of the activation signal can call back into the getters on the same thread.
 * activate switches inputs on and off by the listed roots and signals each change, addInput
 * replaces a binding, and releaseInputs, run by the destructor, gives up every handle. A separate
 * shared mutex, taken exclusively by SequenceLocker, serialises render runs.
 */
#include "framework/InputManager.h"

#include <algorithm>

#include "framework/PerformanceSensor.h"

InputManager::SequenceLocker::SequenceLocker(InputManager& manager) : manager_(manager) {
    manager_.sequenceLock_.lock();
}

// Unlocks on scope exit, so a run that throws still frees the lock for the next one.
InputManager::SequenceLocker::~SequenceLocker() {
    manager_.sequenceLock_.unlock();
}

InputManager::RootNodeActivator::RootNodeActivator(
    InputManager& manager, const std::vector<ElementIdHashedString>& roots) {
    // Only the constructor acts; destroying the activator leaves the inputs as they are.
    manager.activate(roots);
}

InputManager::InputManager(PerformanceMonitor* monitor)
    : ErrorObject(PLAIN, "InputManager"),
      monitor_(monitor),
      fpsSensor_(new PerformanceSensor("Image processing fps", monitor_, false)) {}

InputManager::~InputManager() {
    releaseInputs();
}

void InputManager::releaseInputs() {
    std::lock_guard<std::recursive_mutex> lock(registryLock_);
    for (auto& root : registry_) {
        for (auto& input : root.second) {
            InputBinding& binding = input.second;
            releaseHandle(root.first, input.first, binding);
            // Both handles are deleted here, though only the first was asked to release.
            binding.firstHandle.reset();
            binding.secondHandle.reset();
        }
    }
    registry_.clear();
}

void InputManager::releaseHandle(const ElementIdHashedString& root, const std::string& inputName,
                                 InputBinding& binding) const {
    if (!binding.firstHandle) {
        return;
    }
    const ErrorValue released = binding.firstHandle->release();
    if (released.isError()) {
        warning("Releasing input '%s' of %s failed: %s", inputName.c_str(), root.toString().c_str(),
                released.getMsg().c_str());
    }
}

bool InputManager::hasRootNode(const ElementIdHashedString& id) const {
    std::lock_guard<std::recursive_mutex> lock(registryLock_);
    return registry_.count(id) > 0;
}

std::vector<std::string> InputManager::getInputNames(const ElementIdHashedString& id) const {
    std::lock_guard<std::recursive_mutex> lock(registryLock_);
    std::vector<std::string> names;
    const auto root = registry_.find(id);
    if (root != registry_.end()) {
        for (const auto& input : root->second) {
            names.push_back(input.first);
        }
    }
    return names;
}

std::string InputManager::getInputBinding(const ElementIdHashedString& id,
                                          const std::string& inputName) const {
    std::lock_guard<std::recursive_mutex> lock(registryLock_);
    const auto root = registry_.find(id);
    if (root == registry_.end()) {
        return std::string();
    }
    const auto input = root->second.find(inputName);
    return input == root->second.end() ? std::string() : input->second.portName;
}

void InputManager::addInput(const ElementIdHashedString& root, const std::string& inputName,
                            const std::string& portName, std::unique_ptr<InputHandle> firstHandle,
                            std::unique_ptr<InputHandle> secondHandle) {
    std::lock_guard<std::recursive_mutex> lock(registryLock_);
    // operator[] creates the root and input entries if they are new; an existing first handle is
    // released before its replacement drops it.
    InputBinding& binding = registry_[root][inputName];
    releaseHandle(root, inputName, binding);
    // Because the input starts inactive, the next activate that names this root marks it active
    // and fires the signal for it.
    binding.active = false;
    binding.portName = portName;
    binding.firstHandle = std::move(firstHandle);
    binding.secondHandle = std::move(secondHandle);
}

uint32_t InputManager::getActiveRootCount() const {
    std::lock_guard<std::recursive_mutex> lock(registryLock_);
    return activeRootCount_;
}

void InputManager::activate(const std::vector<ElementIdHashedString>& roots) {
    std::lock_guard<std::recursive_mutex> lock(registryLock_);
    // Counts only registered roots that are listed. With roots A and B registered and {A, C}
    // given, the count is 1, A's inputs go active and B's go inactive; C is ignored, and a
    // repeated id is counted once.
    activeRootCount_ = 0;
    for (auto& root : registry_) {
        const bool active = std::find(roots.begin(), roots.end(), root.first) != roots.end();
        if (active) {
            ++activeRootCount_;
        }
        for (auto& input : root.second) {
            // The signal fires only on a change, and while the registry lock is held.
            if (input.second.active != active) {
                input.second.active = active;
                activation_(root.first, input.first, active);
            }
        }
    }
}
