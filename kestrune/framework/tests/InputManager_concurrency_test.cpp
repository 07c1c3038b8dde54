/*
 * Exercises InputManager from several threads: a second SequenceLocker must block until the first
 * one is destroyed, and concurrent root activations and binding lookups must leave the register
 * intact. Events are pushed into a vector under a mutex, so the vector's order is the order in
 * which the threads reached each step.
 */
#include "framework/InputManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/PerformanceSensor.h"

namespace {

TEST(InputManagerConcurrencyTest, SecondSequenceLockerWaitsForTheFirst) {
    PerformanceMonitor monitor;
    InputManager manager(&monitor);
    std::mutex eventsMutex;
    std::vector<std::string> events;
    auto note = [&](const char* event) {
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.push_back(event);
    };

    // Kept in an optional so the first lock ends exactly at reset(), after the sleep has given the
    // second thread time to try.
    std::optional<InputManager::SequenceLocker> first(std::in_place, manager);
    std::thread second([&] {
        InputManager::SequenceLocker locker(manager);
        note("second holds");
    });
    // Long enough for a locker that does not wait to get in first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    note("first releases");
    first.reset();
    second.join();

    // A second locker that did not wait would have recorded "second holds" during the sleep, ahead
    // of "first releases".
    EXPECT_EQ(events, (std::vector<std::string>{"first releases", "second holds"}));
}

TEST(InputManagerConcurrencyTest, LookupsAndActivationsFromSeveralThreads) {
    PerformanceMonitor monitor;
    InputManager manager(&monitor);
    const ElementIdHashedString root("Source", "camera");
    manager.addInput(root, "left", "out");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2 == 0) {
                    // Threads 0 and 2 each build and drop a temporary activator for the one root,
                    // 200 times.
                    InputManager::RootNodeActivator(manager, {root});
                } else {
                    EXPECT_EQ(manager.getInputBinding(root, "left"), "out");
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Activating the same single root over and over still counts it once.
    EXPECT_EQ(manager.getActiveRootCount(), 1u);
}

}  // namespace
