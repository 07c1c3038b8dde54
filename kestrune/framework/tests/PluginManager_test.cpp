/*
 * Tests PluginManager loading, lookup and unloading with fixture plug-ins that count their own
 * deletions. loadPlugins refuses feature levels below 3 and deletes the refused plug-in. It
 * registers and logs each node type a plug-in names, and the first owner of a duplicate type keeps
 * it. unloadPlugins deletes each plug-in once and logs its entries in byte order of the type
 * names. The log capture started in SetUp lets each test read the logged lines in order.
 */
#include "framework/PluginManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixturePlugin.h"

namespace {

using kestrune_test::FixturePlugin;
using kestrune_test::takeLoggedTexts;
using ::testing::ElementsAre;

// A plug-in whose first type is "Sum" and which offers "Blend" too.
class OverlappingPlugin : public FixturePlugin {
public:
    // Level 5 passes the level check; its type list overlaps the base fixture's on "Sum".
    explicit OverlappingPlugin(int* deletions) : FixturePlugin(5, deletions) {}
    std::vector<const char*> getNodeTypes() const override { return {"Sum", "Blend"}; }
};

// Offers "alpha" and "Zeta", in that order.
class RegistrationOrderPlugin : public FixturePlugin {
public:
    explicit RegistrationOrderPlugin(int* deletions) : FixturePlugin(7, deletions) {}
    std::vector<const char*> getNodeTypes() const override { return {"alpha", "Zeta"}; }
};

class PluginManagerTest : public ::testing::Test {
protected:
    void SetUp() override { kestrune_test::startLogCapture(); }
    int deletions = 0;
};

TEST_F(PluginManagerTest, LevelsBelowThreeAreRefused) {
    const struct {
        int level;
        bool accepted;
    } cases[] = {{2, false}, {-1, false}, {3, true}, {7, true}};
    for (const auto& c : cases) {
        PluginManager manager;
        int deleted = 0;
        // The manager receives a raw pointer and answers for it either way: a refused plug-in is
        // deleted at once, which the per-case counter shows.
        const ErrorValue result = manager.loadPlugins(new FixturePlugin(c.level, &deleted));
        EXPECT_EQ(result.isError(), !c.accepted) << c.level;
        EXPECT_EQ(manager.getPlugin("Gain") != nullptr, c.accepted) << c.level;
        if (!c.accepted) {
            EXPECT_EQ(result.getMsg(),
                      "Error loading static linked plugin.\n  - Plugin has "
                      "incompatible feature level " +
                          std::to_string(c.level) + ". Required level is 3 or higher");
            EXPECT_EQ(deleted, 1) << "a refused plug-in is not kept";
        }
    }
}

TEST_F(PluginManagerTest, RegistersEveryTypeAndUnloadsOnce) {
    PluginManager manager;
    ASSERT_FALSE(manager.loadPlugins(new FixturePlugin(7, &deletions)).isError());
    EXPECT_THAT(takeLoggedTexts(), ElementsAre("PluginManager::loadPlugins: Gain",
                                               "PluginManager::loadPlugins: Source",
                                               "PluginManager::loadPlugins: Sum"));
    // Every type of one plug-in maps to the same object, and lookups below are case-sensitive, so
    // "gain" and the empty name find nothing.
    NodePluginInterface* plugin = manager.getPlugin("Gain");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(manager.getPlugin("Sum"), plugin);
    EXPECT_EQ(manager.getPlugin("gain"), nullptr);
    EXPECT_EQ(manager.getPlugin(""), nullptr);

    EXPECT_FALSE(manager.unloadPlugins().isError());
    EXPECT_EQ(deletions, 1);
    // One line per registered type entry, while the plug-in behind all three was deleted only
    // once.
    EXPECT_THAT(takeLoggedTexts(), ElementsAre("PluginManager::unloadPlugins:  => 0",
                                               "PluginManager::unloadPlugins:  => 1",
                                               "PluginManager::unloadPlugins:  => 2"));
    EXPECT_EQ(manager.getPlugin("Gain"), nullptr);
}

TEST_F(PluginManagerTest, FirstPluginKeepsADuplicateTypeAndNeitherLeaks) {
    int overlappingDeletions = 0;
    {
        PluginManager manager;
        ASSERT_FALSE(manager.loadPlugins(new FixturePlugin(7, &deletions)).isError());
        NodePluginInterface* first = manager.getPlugin("Sum");
        ASSERT_FALSE(manager.loadPlugins(new OverlappingPlugin(&overlappingDeletions)).isError());
        // The second plug-in's "Sum" did not replace the first, but its own "Blend" was registered
        // to it.
        EXPECT_EQ(manager.getPlugin("Sum"), first);
        ASSERT_NE(manager.getPlugin("Blend"), nullptr);
        EXPECT_NE(manager.getPlugin("Blend"), first);
    }
    // Destroying the manager deleted both plug-ins exactly once, including the one whose only kept
    // type was "Blend".
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(overlappingDeletions, 1);
}

TEST_F(PluginManagerTest, FreePluginDeletesOnlyAtCountOne) {
    PluginManager manager;
    int deleted = 0;
    const auto plugin = std::make_unique<FixturePlugin>(7, &deleted);
    PluginEntry entry;
    entry.valid = 1;
    entry.count = 2;
    entry.plugin = plugin.get();
    // With a count above one, freePlugin only decrements the count and leaves the entry valid; the
    // plug-in stays alive and the unique_ptr still owns it.
    manager.freePlugin(entry);
    EXPECT_EQ(entry.count, 1);
    EXPECT_EQ(entry.valid, 1u);
    EXPECT_EQ(deleted, 0);
}

TEST_F(PluginManagerTest, UnloadsInByteOrderOfTheTypeNames) {
    // Registered "alpha" first (count 1), then "Zeta" (count 2); byte order puts
    // "Zeta" first, unlike registration order or an order that ignores case.
    PluginManager manager;
    ASSERT_FALSE(manager.loadPlugins(new RegistrationOrderPlugin(&deletions)).isError());
    EXPECT_THAT(takeLoggedTexts(), ElementsAre("PluginManager::loadPlugins: alpha",
                                               "PluginManager::loadPlugins: Zeta"));
    EXPECT_FALSE(manager.unloadPlugins().isError());
    // "Zeta", registered second, is unloaded first and logs 1; "alpha" follows and logs 0.
    EXPECT_THAT(takeLoggedTexts(), ElementsAre("PluginManager::unloadPlugins:  => 1",
                                               "PluginManager::unloadPlugins:  => 0"));
    EXPECT_EQ(deletions, 1);
}

TEST_F(PluginManagerTest, APluginHandedOverTwiceHasOneOwner) {
    int deleted = 0;
    {
        PluginManager manager;
        NodePluginInterface* plugin = new FixturePlugin(7, &deleted);
        ASSERT_FALSE(manager.loadPlugins(plugin).isError());
        // Handing the same plug-in over again keeps one owner.
        ASSERT_FALSE(manager.loadPlugins(plugin).isError());
        EXPECT_FALSE(manager.unloadPlugins().isError());
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 1);
}

}  // namespace
