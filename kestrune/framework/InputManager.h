#pragma once

#include <boost/signals2/signal.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"

class PerformanceMonitor;
class PerformanceSensor;

// An object that belongs to one input of a root node.
class InputHandle {
public:
    virtual ~InputHandle() = default;
    // Gives up what the handle holds before it is deleted.
    virtual ErrorValue release() { return ErrorValue(); }
};

// One input of a root node.
struct InputBinding {
    bool active = false;
    // The root node's out port that receives the input.
    std::string portName;
    // Released when the input manager goes: the first through release(), then both deleted.
    std::unique_ptr<InputHandle> firstHandle;
    std::unique_ptr<InputHandle> secondHandle;
};

// The render runtime's register of the inputs of root nodes, and the lock that
// serialises render runs.
class InputManager : public ErrorObject {
public:
    using ActivationSignal = boost::signals2::signal<void(
        const ElementIdHashedString& root, const std::string& inputName, bool active)>;

    // Holds the sequence lock exclusively for its lifetime; a second one waits.
    class SequenceLocker {
    public:
        explicit SequenceLocker(InputManager& manager);
        virtual ~SequenceLocker();

        SequenceLocker(const SequenceLocker&) = delete;
        SequenceLocker& operator=(const SequenceLocker&) = delete;

    private:
        InputManager& manager_;
    };

    // Marks the inputs of the given root nodes active and all others inactive.
    class RootNodeActivator {
    public:
        RootNodeActivator(InputManager& manager, const std::vector<ElementIdHashedString>& roots);
        virtual ~RootNodeActivator() = default;
    };

    explicit InputManager(PerformanceMonitor* monitor);
    ~InputManager() override;

    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    bool hasRootNode(const ElementIdHashedString& id) const;
    // In name order; empty for an unknown id.
    std::vector<std::string> getInputNames(const ElementIdHashedString& id) const;
    // The empty text for an unknown id or input.
    std::string getInputBinding(const ElementIdHashedString& id,
                                const std::string& inputName) const;

    // Binds an input of a root node to one of its out ports (replacing an
    // earlier binding of that input); the input starts inactive.
    void addInput(const ElementIdHashedString& root, const std::string& inputName,
                  const std::string& portName, std::unique_ptr<InputHandle> firstHandle = nullptr,
                  std::unique_ptr<InputHandle> secondHandle = nullptr);

    uint32_t getActiveRootCount() const;
    PerformanceSensor* getFpsSensor() const { return fpsSensor_.get(); }
    ActivationSignal& activationSignal() { return activation_; }

private:
    using Inputs = std::map<std::string, InputBinding>;

    void activate(const std::vector<ElementIdHashedString>& roots);
    void releaseInputs();
    // Gives up the binding's first handle; a failure is logged, the binding goes anyway.
    void releaseHandle(const ElementIdHashedString& root, const std::string& inputName,
                       InputBinding& binding) const;

    PerformanceMonitor* monitor_;
    mutable std::recursive_mutex registryLock_;
    // Ordered by the id hash alone.
    std::map<ElementIdHashedString, Inputs> registry_;
    uint32_t activeRootCount_ = 0;
    boost::shared_mutex sequenceLock_;
    std::unique_ptr<PerformanceSensor> fpsSensor_;
    ActivationSignal activation_;
};
