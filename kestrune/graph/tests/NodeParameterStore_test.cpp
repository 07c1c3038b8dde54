/*
 * Tests NodeParameterStore, which keeps per-node named values in first-set order, together with a
 * NodeFactory so that declared parameter names are mapped to their message names. ResizePlugin
 * declares one type, "Resize", whose "width" is set by "setWidth"; SetUp runs createNode for it so
 * the factory holds that declaration, even though no node is built. NodeStorageDispatcher writes
 * into the same store, and the last test shows it only overwrites entries already stored.
 */
#include "graph/NodeParameterStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <string>
#include <vector>

#include "framework/PluginManager.h"
#include "framework/tests/support/CapturedLog.h"
#include "graph/NodeFactory.h"

namespace {

// A plug-in whose type "Resize" sets its parameter "width" with the message "setWidth".
class ResizePlugin : public NodePluginInterface {
public:
    int getFeatureLevel() const override { return 7; }
    std::vector<const char*> getNodeTypes() const override { return {"Resize"}; }
    Node* createGpuNode(const std::string&, ElementIdHashedString,
                        vandor::GpuContext*) const override {
        return nullptr;
    }
    Node* createCpuNode(const std::string&, ElementIdHashedString, Brovik::ImgAlignment,
                        Oxel::Memory::MemAllocator*) const override {
        return nullptr;
    }
    bool hasGpu(const std::string&) const override { return false; }
    // With neither implementation, createNode returns no error and a null node, which is enough
    // for SetUp to register the declarations.
    bool hasCpu(const std::string&) const override { return false; }
    void getParameters(const std::string&, MessageDeclarationMap& out) const override {
        out["width"] = MessageDeclaration("setWidth", MessageTypeInt);
    }
    const char* getParameterDescription(const std::string&, const std::string&) const override {
        return nullptr;
    }
    const char* getParameterDefault(const std::string&, const std::string&) const override {
        return nullptr;
    }
    void getPortNames(const std::string&, std::vector<std::string>&,
                      std::vector<std::string>&) const override {}
    void getVersion(const std::string&, uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override {
        major = minor = patch = build = 1;
    }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        kestrune_test::startLogCapture();
        ASSERT_FALSE(plugins.loadPlugins(new ResizePlugin()).isError());
        std::unique_ptr<Node> none;
        ASSERT_FALSE(
            factory.createNode("Resize", "r", Brovik::ImgAlignment(), nullptr, none).isError());
    }
    // Formats each stored entry as "name=value"; any_cast<int> throws for non-int values, so tests
    // store ints only.
    std::vector<std::string> stored(const ElementIdHashedString& id) const {
        std::vector<std::string> texts;
        for (const NamedValue& value : store.getParameters(id)) {
            texts.push_back(value.name + "=" + std::to_string(boost::any_cast<int>(value.value)));
        }
        return texts;
    }

    PluginManager plugins;
    NodeFactory factory{&plugins};
    NodeParameterStore store{&factory};
    const ElementIdHashedString gain{"Gain", "g"};
    const ElementIdHashedString resize{"Resize", "r"};
};

TEST_F(StoreTest, SettingKeepsTheFirstPositionAndTheLastValue) {
    store.setParameter(gain, NamedValue("a", 1));
    store.setParameter(gain, NamedValue("b", 2));
    // Setting "a" again changes its value in place, so "a" stays ahead of "b".
    store.setParameter(gain, NamedValue("a", 3));
    EXPECT_THAT(stored(gain), ::testing::ElementsAre("a=3", "b=2"));

    // Identifiers with equal hashes share one entry.
    const ElementIdHashedString twin("Gai", "ng");
    // The assert pins the hash equality the lookup below relies on.
    ASSERT_EQ(twin, gain);
    EXPECT_THAT(stored(twin), ::testing::ElementsAre("a=3", "b=2"));

    store.resetParameter(gain, "a");
    // Resetting an unknown name, or a node with nothing stored, does nothing and raises no error.
    store.resetParameter(gain, "missing");
    store.resetParameter(ElementIdHashedString("Gain", "never"), "a");
    EXPECT_THAT(stored(gain), ::testing::ElementsAre("b=2"));
    EXPECT_TRUE(store.getParameters(ElementIdHashedString("Gain", "never")).empty());
}

TEST_F(StoreTest, DeclaredParameterNamesBecomeMessageNames) {
    store.setParameter(resize, NamedValue("width", 720));
    store.setParameter(resize, NamedValue("height", 576));
    // "width" is declared by Resize, so it is stored as "setWidth"; the undeclared "height" keeps
    // its name.
    EXPECT_THAT(stored(resize), ::testing::ElementsAre("setWidth=720", "height=576"));
    // Reset maps the name the same way, so resetting "width" removes "setWidth".
    store.resetParameter(resize, "width");
    EXPECT_THAT(stored(resize), ::testing::ElementsAre("height=576"));
    // Other types keep the name.
    store.setParameter(gain, NamedValue("width", 1));
    EXPECT_THAT(stored(gain), ::testing::ElementsAre("width=1"));
}

TEST_F(StoreTest, DispatcherOnlyOverwritesStoredValues) {
    NodeStorageDispatcher dispatcher(&store);
    store.setParameter(resize, NamedValue("width", 720));
    kestrune_test::takeLoggedTexts();

    // Neither "height" for Resize nor "a" for a node with nothing stored exists yet, so the
    // dispatcher drops both without an error or a log line.
    EXPECT_FALSE(dispatcher.store(resize, NamedValue("height", 1)).isError());
    EXPECT_FALSE(dispatcher.store(gain, NamedValue("a", 1)).isError());
    // No renaming on this path: "width" is stored as "setWidth".
    EXPECT_FALSE(dispatcher.store(resize, NamedValue("width", 1)).isError());
    EXPECT_THAT(stored(resize), ::testing::ElementsAre("setWidth=720"));
    EXPECT_TRUE(store.getParameters(gain).empty());
    EXPECT_TRUE(kestrune_test::takeLoggedTexts().empty());

    // Only an exact match with an existing entry is overwritten, and only then is one save line
    // logged.
    EXPECT_FALSE(dispatcher.store(resize, NamedValue("setWidth", 1024)).isError());
    EXPECT_THAT(stored(resize), ::testing::ElementsAre("setWidth=1024"));
    EXPECT_THAT(kestrune_test::takeLoggedTexts(),
                ::testing::ElementsAre(
                    "NodeStorageDispatcher::save: Saving 'setWidth' to node parameter store"));

    // The store's own store call reports success but leaves the value at 1024.
    EXPECT_FALSE(store.store(resize, NamedValue("setWidth", 1)).isError());
    EXPECT_THAT(stored(resize), ::testing::ElementsAre("setWidth=1024"));
}

}  // namespace
