/*
 * Tests InputManager's register of root nodes and their input bindings, the signal it emits when
 * roots are activated or deactivated, and what its destruction does. The fixture connects a
 * recorder to activationSignal, and takeChanges swaps the recorded changes out, so each step
 * checks only what it caused. NotingHandle appends to a shared vector when it is released and when
 * it is deleted, which lets the lifetime test check their order.
 */
#include "framework/InputManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/PerformanceSensor.h"

namespace {

const ElementIdHashedString kCamera("Source", "camera");
const ElementIdHashedString kPlate("Source", "plate");

// Notes how it was let go.
class NotingHandle : public InputHandle {
public:
    NotingHandle(std::vector<std::string>& notes, std::string name)
        : notes_(notes), name_(std::move(name)) {}
    ~NotingHandle() override { notes_.push_back(name_ + " deleted"); }
    // The error it returns lets the lifetime test show that the handle is still deleted after a
    // failing release.
    ErrorValue release() override {
        notes_.push_back(name_ + " released");
        return ErrorValue("ignored");
    }

private:
    std::vector<std::string>& notes_;
    std::string name_;
};

struct Change {
    std::string root;
    std::string input;
    bool active;
    bool operator==(const Change& other) const {
        return root == other.root && input == other.input && active == other.active;
    }
};

class InputManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.activationSignal().connect(
            [this](const ElementIdHashedString& root, const std::string& input, bool active) {
                changes.push_back({root.getInstanceName(), input, active});
            });
    }
    // Swapping leaves changes empty, so the next call returns only changes emitted after this one.
    std::vector<Change> takeChanges() {
        std::vector<Change> taken;
        taken.swap(changes);
        return taken;
    }

    PerformanceMonitor monitor;
    InputManager manager{&monitor};
    std::vector<Change> changes;
};

TEST_F(InputManagerTest, EmptyRegisterFindsNothing) {
    EXPECT_FALSE(manager.hasRootNode(kCamera));
    EXPECT_TRUE(manager.getInputNames(kCamera).empty());
    EXPECT_EQ(manager.getInputBinding(kCamera, "left"), "");
    // Constructing the manager registers exactly one sensor with the monitor.
    ASSERT_EQ(monitor.sensors().size(), 1u);
    EXPECT_EQ(monitor.sensors()[0]->getName(), "Image processing fps");
}

TEST_F(InputManagerTest, LookupsOfBoundInputs) {
    manager.addInput(kCamera, "right", "out1");
    manager.addInput(kCamera, "left", "out0");
    EXPECT_TRUE(manager.hasRootNode(kCamera));
    EXPECT_TRUE(manager.hasRootNode(ElementIdHashedString("Source", "camera")));
    // Names come back as left, right, although right was added first.
    EXPECT_EQ(manager.getInputNames(kCamera), (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(manager.getInputBinding(kCamera, "right"), "out1");
    EXPECT_EQ(manager.getInputBinding(kCamera, "centre"), "");
    EXPECT_EQ(manager.getInputBinding(kPlate, "left"), "");
}

TEST_F(InputManagerTest, ActivationSignalsOnlyChanges) {
    manager.addInput(kCamera, "left", "out");
    manager.addInput(kPlate, "fill", "out");

    InputManager::RootNodeActivator(manager, {kCamera});
    EXPECT_EQ(manager.getActiveRootCount(), 1u);
    // Only the input of the newly activated root is signalled, and each Change records the root's
    // instance name.
    EXPECT_EQ(takeChanges(), (std::vector<Change>{{"camera", "left", true}}));

    InputManager::RootNodeActivator(manager, {kCamera, kPlate});
    EXPECT_EQ(manager.getActiveRootCount(), 2u);
    // camera was already active, so activating both roots signals only plate.
    EXPECT_EQ(takeChanges(), (std::vector<Change>{{"plate", "fill", true}}));

    InputManager::RootNodeActivator(manager, {});
    EXPECT_EQ(manager.getActiveRootCount(), 0u);
    const std::vector<Change> off = takeChanges();
    // Clearing the active set switches off both roots; the order of the two changes is not
    // checked.
    EXPECT_EQ(off.size(), 2u);
    for (const Change& change : off) {
        EXPECT_FALSE(change.active);
    }

    // With nothing active, an empty activation emits no change.
    InputManager::RootNodeActivator(manager, {});
    EXPECT_TRUE(takeChanges().empty());
}

TEST(InputManagerLifetimeTest, DestructionReleasesTheHandlesAndTheSensor) {
    PerformanceMonitor monitor;
    std::vector<std::string> notes;
    {
        InputManager manager(&monitor);
        manager.addInput(kCamera, "left", "out", std::make_unique<NotingHandle>(notes, "first"),
                         std::make_unique<NotingHandle>(notes, "second"));
        // Adding the handles neither releases nor deletes them.
        EXPECT_TRUE(notes.empty());
    }
    // On destruction only the first handle is released, and both are deleted, the first before the
    // second.
    EXPECT_EQ(notes,
              (std::vector<std::string>{"first released", "first deleted", "second deleted"}));
    // Destroying the manager also takes its sensor out of the monitor.
    EXPECT_TRUE(monitor.sensors().empty());
}

}  // namespace
