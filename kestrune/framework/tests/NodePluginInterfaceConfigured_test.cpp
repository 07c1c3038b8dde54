/*
 * Tests NodePluginInterfaceConfigured, a plug-in that holds one interface object per node type and
 * forwards each per-type query to the object registered under that name. FixturePlugin registers
 * Gain, Source and Sum with feature level 7. MixedCasePlugin shows how names are ordered and that
 * an interface without a name is refused. Queries for a type with no registered object return
 * empty, false, null or zero answers instead of failing.
 */
#include "framework/NodePluginInterfaceConfigured.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/NodeTypeInterface.h"
#include "framework/tests/support/FixtureNodes.h"
#include "framework/tests/support/FixturePlugin.h"

namespace {

using kestrune_test::FixturePlugin;
using kestrune_test::GainNode;

TEST(NodePluginInterfaceConfiguredTest, TypesInByteOrder) {
    const FixturePlugin plugin;
    EXPECT_EQ(plugin.getFeatureLevel(), 7);
    // Type names come back sorted by their bytes.
    const std::vector<const char*> types = plugin.getNodeTypes();
    ASSERT_EQ(types.size(), 3u);
    EXPECT_STREQ(types[0], "Gain");
    EXPECT_STREQ(types[1], "Source");
    EXPECT_STREQ(types[2], "Sum");
}

// A plug-in that adds "alpha" before "Zeta".
class MixedCasePlugin : public NodePluginInterfaceConfigured {
public:
    MixedCasePlugin() {
        // Registered in this order, but listed the other way round.
        addNodeInterface(std::make_unique<NodeTypeInterface<GainNode>>("alpha"));
        addNodeInterface(std::make_unique<NodeTypeInterface<GainNode>>("Zeta"));
    }
    void addUnnamed() { addNodeInterface(std::make_unique<NodeInterfaceConfigured>()); }
};

TEST(NodePluginInterfaceConfiguredTest, MixedCaseTypesInByteOrder) {
    const MixedCasePlugin plugin;
    const std::vector<const char*> types = plugin.getNodeTypes();
    ASSERT_EQ(types.size(), 2u);
    // Byte order puts every uppercase ASCII letter before every lowercase one, so Zeta (Z is 0x5A)
    // comes before alpha (a is 0x61).
    EXPECT_STREQ(types[0], "Zeta");
    EXPECT_STREQ(types[1], "alpha");
}

TEST(NodePluginInterfaceConfiguredTest, AnInterfaceWithoutATypeNameIsRefused) {
    MixedCasePlugin plugin;
    // The throw leaves the two earlier types registered, and the empty name gets no entry.
    EXPECT_THROW(plugin.addUnnamed(), ErrorValue);
    EXPECT_EQ(plugin.getNodeTypes().size(), 2u);
    EXPECT_FALSE(plugin.hasCpu(""));
}

TEST(NodePluginInterfaceConfiguredTest, ForwardsToTheTypesObject) {
    const FixturePlugin plugin;
    EXPECT_TRUE(plugin.hasCpu("Gain"));
    EXPECT_FALSE(plugin.hasGpu("Gain"));
    EXPECT_TRUE(plugin.canBeDisabled("Gain"));
    EXPECT_FALSE(plugin.canBeDisabled("Sum"));
    EXPECT_STREQ(plugin.getParameterDefault("Source", "rows"), "4");

    std::vector<std::string> in, out;
    plugin.getPortNames("Sum", in, out);
    EXPECT_EQ(in, (std::vector<std::string>{"in0", "in1"}));
    EXPECT_EQ(out, (std::vector<std::string>{"out"}));

    // minor, patch and build start at 9 and sum to 0 afterwards, so the type's version sets each
    // part: major to 1 and the rest to 0.
    uint32_t major = 0, minor = 9, patch = 9, build = 9;
    plugin.getVersion("Gain", major, minor, patch, build);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor + patch + build, 0u);

    // A type without description lines is described by the plug-in's name.
    EXPECT_EQ(plugin.getDescription("Sum"), (std::vector<std::string>{"Fixtures"}));

    // The node is made by the Gain interface and keeps the instance name from the id passed in.
    const std::unique_ptr<Node> node(plugin.createCpuNode(
        "Gain", ElementIdHashedString("Gain", "g"), Brovik::ImgAlignment(), nullptr));
    ASSERT_NE(dynamic_cast<kestrune_test::GainNode*>(node.get()), nullptr);
    EXPECT_EQ(node->getId().getInstanceName(), "g");
    // Gain has no GPU implementation, so no GPU node is made.
    EXPECT_EQ(plugin.createGpuNode("Gain", ElementIdHashedString("Gain", "g"), nullptr), nullptr);
}

TEST(NodePluginInterfaceConfiguredTest, UnknownTypeGetsEmptyAnswers) {
    FixturePlugin plugin;
    const std::string type = "Gamma";
    EXPECT_EQ(plugin.createCpuNode(type, ElementIdHashedString(type, "n"), Brovik::ImgAlignment(),
                                   nullptr),
              nullptr);
    EXPECT_EQ(plugin.createGpuNode(type, ElementIdHashedString(type, "n"), nullptr), nullptr);
    EXPECT_FALSE(plugin.hasCpu(type));
    EXPECT_FALSE(plugin.hasGpu(type));
    EXPECT_FALSE(plugin.canBeDisabled(type));
    EXPECT_EQ(plugin.getParameterDefault(type, "gain"), nullptr);
    EXPECT_EQ(plugin.getParameterDescription(type, "gain"), nullptr);
    EXPECT_TRUE(plugin.getAllowedValues(type, "gain").empty());
    EXPECT_TRUE(plugin.getDescription(type).empty());

    // For an unknown type the map is left as given, so its one entry remains.
    MessageDeclarationMap declarations{{"kept", MessageDeclaration("kept", MessageTypeInt)}};
    plugin.getParameters(type, declarations);
    EXPECT_EQ(declarations.size(), 1u);

    std::vector<std::string> in, out;
    plugin.getPortNames(type, in, out);
    EXPECT_TRUE(in.empty() && out.empty());

    uint32_t version[4] = {1, 2, 3, 4};
    // Each part started nonzero, so the zero sum shows that an unknown type sets all four to zero.
    plugin.getVersion(type, version[0], version[1], version[2], version[3]);
    EXPECT_EQ(version[0] + version[1] + version[2] + version[3], 0u);

    // An unknown plug-in parameter reads as empty, and setting it gives no error.
    EXPECT_TRUE(plugin.getPluginParameter("flag").empty());
    EXPECT_FALSE(plugin.setPluginParameter("flag", 1).isError());
}

}  // namespace
