/*
 * Tests what PasteNodesPlugin reports about its two node types, Paste and Overlay: feature level,
 * order of types, descriptions, versions, parameter tables with defaults, port names, and the
 * empty or null answers for an unknown type. The second test checks that the reported parameter
 * tables match what freshly created CPU and GPU nodes declare.
 */
#include "nodes/paste/PastePlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/NodeGpuProc.h"
#include "framework/NodeImgProc.h"
#include "framework/tests/support/ReportedParameters.h"

namespace {

const PasteNodesPlugin& plugin() {
    static const PasteNodesPlugin instance;
    return instance;
}

TEST(PastePluginTest, AnswersAsOneTable) {
    const PasteNodesPlugin& p = plugin();
    EXPECT_EQ(p.getFeatureLevel(), 5);
    // Types are listed in this order, with Paste first.
    ASSERT_EQ(p.getNodeTypes().size(), 2u);
    EXPECT_STREQ(p.getNodeTypes()[0], "Paste");
    EXPECT_STREQ(p.getNodeTypes()[1], "Overlay");
    for (const char* type : {"Paste", "Overlay"}) {
        EXPECT_TRUE(p.hasCpu(type));
        EXPECT_TRUE(p.hasGpu(type));
        EXPECT_EQ(p.getDescription(type), std::vector<std::string>{"Combine Images"});
        std::vector<uint32_t> version(4);
        p.getVersion(type, version[0], version[1], version[2], version[3]);
        EXPECT_EQ(version, (std::vector<uint32_t>{1, 0, 0, 1}));
    }
    // An unknown type gets no nodes, a version of all zeros and empty port lists.
    EXPECT_FALSE(p.hasCpu("Other"));
    EXPECT_FALSE(p.canBeDisabled("Paste"));
    EXPECT_EQ(p.createCpuNode("Other", ElementIdHashedString("Other", "o"), Brovik::ImgAlignment(),
                              nullptr),
              nullptr);
    EXPECT_EQ(p.createGpuNode("Other", ElementIdHashedString("Other", "o"), nullptr), nullptr);
    std::vector<uint32_t> version(4);
    p.getVersion("Other", version[0], version[1], version[2], version[3]);
    EXPECT_EQ(version, (std::vector<uint32_t>{0, 0, 0, 0}));

    const struct {
        // Paste declares seven parameters and Overlay three. Each has type 0 and a default given
        // as text, and Overlay's blend factor default is "50%".
        const char* type;
        const char* name;
        const char* defaultText;
    } rows[] = {
        {"Paste", "setXSize", "0"},       {"Paste", "setYSize", "0"},
        {"Paste", "setXOffset", "0"},     {"Paste", "setYOffset", "0"},
        {"Paste", "setBgColorRed", "0"},  {"Paste", "setBgColorGreen", "0"},
        {"Paste", "setBgColorBlue", "0"}, {"Overlay", "setBlendfactorAsPercent", "50%"},
        {"Overlay", "setXOffset", "0"},   {"Overlay", "setYOffset", "0"},
    };
    MessageDeclarationMap paste, overlay;
    p.getParameters("Paste", paste);
    p.getParameters("Overlay", overlay);
    EXPECT_EQ(paste.size(), 7u);
    EXPECT_EQ(overlay.size(), 3u);
    for (const auto& row : rows) {
        MessageDeclarationMap& map = std::string(row.type) == "Paste" ? paste : overlay;
        EXPECT_EQ(map[row.name].name, row.name);
        EXPECT_EQ(map[row.name].type, 0u);
        EXPECT_STREQ(p.getParameterDefault(row.type, row.name), row.defaultText);
    }
    // A parameter asked for under the other type's name has no default.
    EXPECT_EQ(p.getParameterDefault("Paste", "setBlendfactorAsPercent"), nullptr);

    const struct {
        const char* type;
        std::vector<std::string> in, out;
    } ports[] = {
        {"Paste", {"in"}, {"out"}}, {"Overlay", {"in0", "in1"}, {"out"}}, {"Other", {}, {}}};
    for (const auto& port : ports) {
        std::vector<std::string> in, out;
        p.getPortNames(port.type, in, out);
        EXPECT_EQ(in, port.in) << port.type;
        EXPECT_EQ(out, port.out) << port.type;
    }
}

// Both types' tables come from their nodes' declarations, shared by the twins.
TEST(PastePluginTest, ReportsWhatAFreshNodeDeclares) {
    for (const char* type : {"Paste", "Overlay"}) {
        // The CPU node is made with a null allocator, and only its declarations are read.
        std::unique_ptr<Node> node(plugin().createCpuNode(
            type, ElementIdHashedString(type, "fresh"), Brovik::ImgAlignment(), nullptr));
        ASSERT_NE(node, nullptr);
        // Compares the plugin's reported table for the type with the node's own parameters.
        kestrune_test::expectReportsDeclarations(plugin(), type,
                                                 dynamic_cast<NodeImgProc&>(*node).parameters);
        // Making a GPU node makes no GL object, so no context is needed here.
        std::unique_ptr<Node> gpuNode(
            plugin().createGpuNode(type, ElementIdHashedString(type, "fresh"), nullptr));
        ASSERT_NE(gpuNode, nullptr);
        kestrune_test::expectReportsDeclarations(plugin(), type,
                                                 dynamic_cast<NodeGpuProc&>(*gpuNode).parameters);
    }
}

}  // namespace
