#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <string>
#include <thread>
#include <vector>

#include "core/BasicLogger.h"
#include "graph/NodeParameterStore.h"

namespace {

// The caller's thread stores per-frame values while the message hub saves
// values from another one; the store's lock keeps every entry whole.
TEST(NodeParameterStoreConcurrency, SettersAndTheDispatcherShareTheStore) {
    // Each save would log a line.
    BasicLogger::instance()->setAllLevels(false);
    NodeParameterStore store(nullptr);
    NodeStorageDispatcher dispatcher(&store);
    const ElementIdHashedString node("Gain", "g");
    store.setParameter(node, NamedValue("gain", 0));

    std::thread saver([&] {
        for (int i = 0; i < 2000; ++i) {
            (void)dispatcher.store(node, NamedValue("gain", i));
        }
    });
    for (int i = 0; i < 2000; ++i) {
        store.setParameter(node, NamedValue("frame" + std::to_string(i % 8), i));
        const std::vector<NamedValue> stored = store.getParameters(node);
        ASSERT_FALSE(stored.empty());
        ASSERT_EQ(stored.front().name, "gain");
    }
    saver.join();
    EXPECT_EQ(store.getParameters(node).size(), 9u);
    EXPECT_NO_THROW(boost::any_cast<int>(store.getParameters(node).front().value));
    BasicLogger::instance()->setAllLevels(true);
}

}  // namespace
