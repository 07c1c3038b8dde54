/*
 * Checks three graph services with hand-built doubles. The first test looks up a node id by
 * instance name in a NodeMap. The release tests route a data source's release through
 * DataSourceFactory to the plug-in registered under the source's first constructor argument, and
 * let a DataSourcePluginManager release its entries when it leaves scope. The last test covers
 * ImageHandlingStatusUpdater's default handling of texts, progress and previews. Captured log text
 * is drained with takeLoggedTexts, so each expectation sees only what the step under test wrote.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/tests/support/CapturedLog.h"
#include "graph/DataSourceFactory.h"
#include "graph/GraphRecords.h"
#include "graph/ImageHandlingStatusUpdater.h"
#include "graph/tests/support/ProbeNode.h"

namespace {

using kestrune_test::takeLoggedTexts;
using ::testing::ElementsAre;

// An empty map answers false with a zero-hash id. With two records sharing the instance name
// "shared", the expected winner is whichever id has the smaller hash, not the one inserted first,
// so the test holds whatever the two hashes turn out to be.
TEST(GraphRecords, FindNodeIdByNameAnswersTheFirstInHashOrder) {
    NodeMap nodes;
    auto found = findNodeIdByName(nodes, "x");
    EXPECT_FALSE(found.second);
    EXPECT_EQ(found.first.getHash(), 0u);

    kestrune_test::ProbeEvents events;
    const ElementIdHashedString first("Zeta", "shared");
    const ElementIdHashedString second("Alpha", "shared");
    for (const ElementIdHashedString& id : {first, second}) {
        auto record = std::make_unique<NodeRecord>();
        record->typeName = id.getTypeName();
        record->node = std::make_unique<kestrune_test::ProbeNode>(
            id.getInstanceName(), events, kestrune_test::ProbeNode::InPorts{},
            std::vector<std::string>{"out"}, id.getTypeName());
        nodes[id] = std::move(record);
    }
    found = findNodeIdByName(nodes, "shared");
    EXPECT_TRUE(found.second);
    EXPECT_EQ(found.first, first.getHash() < second.getHash() ? first : second);
    EXPECT_EQ(parameterTypeTable().at("lumalu"), static_cast<uint32_t>(MessageTypeLumalu));
}

// Records the name of every source handed back and answers with a message naming it, so the test
// can see which plug-in the factory chose; creating sources is not exercised.
class CountingSourcePlugin : public DataSourcePluginInterface {
public:
    DataSource* createDataSource(const std::string&, ParamRecord&) override { return nullptr; }
    ErrorValue releaseDataSource(DataSource* source) override {
        released.push_back(source->getName());
        return ErrorValue("released %s", source->getName().c_str());
    }
    std::vector<std::string> released;
};

class NamedSource : public DataSource {
public:
    using DataSource::DataSource;
    ErrorValue setSourceParameter(const std::string&, const std::string&) override {
        return ErrorValue();
    }
    boost::any mapValue(const boost::any& value) override { return value; }
};

// Counts calls to countRelease; being global, it is reset at the start of the registry test.
int releasedInterfaces = 0;
void countRelease(DataSourcePluginInterface*) {
    ++releasedInterfaces;
}

TEST(DataSources, ReleaseGoesToTheRegisteredPlugin) {
    kestrune_test::startLogCapture();
    CountingSourcePlugin plugin;
    DataSourcePluginManager manager;
    manager.addPlugin("counting", {nullptr, &plugin, nullptr, 2});
    DataSourceFactory factory(&manager);

    NamedSource stray("unknown", "s1");
    takeLoggedTexts();
    // No plug-in is registered as "unknown": the release is not an error and logs nothing.
    EXPECT_FALSE(factory.releaseDataSource(&stray).isError());
    EXPECT_TRUE(takeLoggedTexts().empty());

    NamedSource mine("counting", "s2");
    EXPECT_EQ(factory.releaseDataSource(&mine).getMsg(), "released s2");
    EXPECT_THAT(plugin.released, ElementsAre("s2"));
    EXPECT_THAT(takeLoggedTexts(),
                ElementsAre("DataSourceFactory::releaseDataSource: releasing data source "
                            "counting/s2"));
}

TEST(DataSources, RegistryReleasesEntriesWhoseCountEnds) {
    CountingSourcePlugin once;
    CountingSourcePlugin twice;
    releasedInterfaces = 0;
    {
        DataSourcePluginManager manager;
        // Only the entry whose last field is 1 is expected to be released when the manager leaves
        // scope; the entry with 2 is not, so the count ends at 1.
        manager.addPlugin("once", {nullptr, &once, countRelease, 1});
        manager.addPlugin("twice", {nullptr, &twice, countRelease, 2});
    }
    EXPECT_EQ(releasedInterfaces, 1);
}

TEST(StatusUpdater, DefaultLogsTextsAndIgnoresTheRest) {
    kestrune_test::startLogCapture();
    ImageHandlingStatusUpdater updater;
    EXPECT_FALSE(updater.showMessage("hello").isError());
    EXPECT_FALSE(updater.showWarning("careful").isError());
    EXPECT_FALSE(updater.showError("broken").isError());
    // Progress and previews log nothing: only the three texts reach the log, in call order.
    EXPECT_FALSE(updater.updateProgress(1, 10, 50, 20).isError());
    const uint32_t pixel = 0;
    EXPECT_FALSE(updater.sendPreview(&pixel, 0, 1, 1, 4, "preview").isError());
    const std::vector<std::string> lines = kestrune_test::takeLoggedLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("MSG: ImageHandlingStatusUpdater::hello"));
    EXPECT_THAT(lines[1], ::testing::HasSubstr("WAR: ImageHandlingStatusUpdater::careful"));
    EXPECT_THAT(lines[2], ::testing::HasSubstr("ERR: ImageHandlingStatusUpdater::broken"));
    EXPECT_EQ(updater.frameRate, 0.0);
}

}  // namespace
