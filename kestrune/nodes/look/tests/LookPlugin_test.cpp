/*
 * Checks what the look plugin reports about its four node types: names in order, versions, group,
 * ports, parameter defaults, allowed values, types and counts. It also checks that a CPU node can
 * be created for each type. The last case compares each report with the declarations a fresh node
 * makes.
 */
#include "nodes/look/LookPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/ThreadingModel.h"
#include "framework/tests/support/ReportedParameters.h"

namespace {

TEST(LookPlugin, TypesVersionsAndGroup) {
    const LookPlugin plugin;
    EXPECT_EQ(plugin.getFeatureLevel(), 7);
    const std::vector<const char*> types = plugin.getNodeTypes();
    ASSERT_EQ(types.size(), 4u);
    const struct {
        const char* type;
        uint32_t build;
    } expected[] = {{"ColorDecisionList", 1},
                    {"ColorDecisionListVyd", 2},
                    {"PrinterLights", 2},
                    {"TorvaLookToneMapLut", 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].type);
        EXPECT_STREQ(types[i], expected[i].type);
        // The 9s show whether `getVersion` writes all four outputs: any slot left unwritten fails
        // the comparison.
        uint32_t v[4] = {9, 9, 9, 9};
        plugin.getVersion(expected[i].type, v[0], v[1], v[2], v[3]);
        EXPECT_EQ((std::vector<uint32_t>{v[0], v[1], v[2], v[3]}),
                  (std::vector<uint32_t>{1, 0, 0, expected[i].build}));
        EXPECT_EQ(plugin.getDescription(expected[i].type), std::vector<std::string>{"Look"});
        EXPECT_TRUE(plugin.canBeDisabled(expected[i].type));
        EXPECT_TRUE(plugin.hasCpu(expected[i].type));
        std::vector<std::string> in;
        std::vector<std::string> out;
        plugin.getPortNames(expected[i].type, in, out);
        EXPECT_EQ(in, std::vector<std::string>{"in"});
        EXPECT_EQ(out, std::vector<std::string>{"out"});
        std::unique_ptr<Node> node(
            plugin.createCpuNode(expected[i].type, ElementIdHashedString(expected[i].type, "n"),
                                 Brovik::ImgAlignment(), nullptr));
        ASSERT_NE(node, nullptr);
        // The ID's text combines the type with the name passed in.
        EXPECT_EQ(node->getId().toString(), std::string("ElementID(") + expected[i].type + ":n)");
    }
}

// Defaults (null: none) and allowed values, as the graph runtime asks for them.
TEST(LookPlugin, ParameterAnswers) {
    const LookPlugin plugin;
    // Only threading-model rows that list `models` expect the names of the threading models as
    // allowed values. The tone map's row expects none.
    const std::vector<std::string> models = getThreadingModelNames();
    // Rows with `none` expect an empty list of allowed values.
    const std::vector<std::string> none;
    const struct {
        const char* type;
        const char* parameter;
        uint32_t typeCode;
        const char* defaultText;
        std::vector<std::string> allowed;
    } rows[] = {
        {"ColorDecisionList", "redSlope", MessageTypeDouble, "1.0", none},
        {"ColorDecisionList", "blueOffset", MessageTypeDouble, "0.0", none},
        {"ColorDecisionList", "greenSaturation", MessageTypeDouble, "0.7152", none},
        {"ColorDecisionList", "applySaturation", MessageTypeBool, "false", none},
        {"ColorDecisionList", "sourceMode", MessageTypeString, "Node", {"Node", "Header"}},
        {"ColorDecisionList", "globalOffset", MessageTypeInt, "0", none},
        {"ColorDecisionList", "cdlFile", MessageTypeString, "", none},
        {"ColorDecisionList", "setNumCpuThreads", MessageTypeInt, "", none},
        {"ColorDecisionList", "setThreadingModel", MessageTypeString, "default", models},
        {"ColorDecisionList", "setThreadingGroupId", MessageTypeString, "default", none},
        {"ColorDecisionListVyd", "setRgbSlope", MessageTypeString, "1.0 1.0 1.0", none},
        {"ColorDecisionListVyd", "setRgbOffset", MessageTypeString, "0.0 0.0 0.0", none},
        {"ColorDecisionListVyd", "setRgbPower", MessageTypeString, "1.0 1.0 1.0", none},
        {"ColorDecisionListVyd", "setNumCpuThreads", MessageTypeInt, "", none},
        {"ColorDecisionListVyd", "setThreadingModel", MessageTypeString, "default", models},
        {"PrinterLights", "setPrinterPointsRed", MessageTypeDouble, "0.0", none},
        {"PrinterLights", "setPrinterPointsTriplet", MessageTypeString, "0.0 0.0 0.0", none},
        {"PrinterLights", "setNumCpuThreads", MessageTypeInt, "1", none},
        {"PrinterLights", "setThreadingModel", MessageTypeString, "default", models},
        {"PrinterLights", "setThreadingGroupId", MessageTypeString, "default", none},
        {"PrinterLights",
         "scaling",
         MessageTypeString,
         "PrinterPoints",
         {"PrinterLights", "PrinterPoints"}},
        {"TorvaLookToneMapLut",
         "mode",
         MessageTypeString,
         "CameraDefault",
         {"CameraDefault", "File"}},
        {"TorvaLookToneMapLut", "Asa", MessageTypeInt, "800", none},
        {"TorvaLookToneMapLut", "LutFile", MessageTypeString, "", none},
        {"TorvaLookToneMapLut", "setNumCpuThreads", MessageTypeInt, "1", none},
        {"TorvaLookToneMapLut", "setThreadingModel", MessageTypeString, "default", none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.parameter);
        const char* text = plugin.getParameterDefault(row.type, row.parameter);
        // An empty default still comes back as a non-null string. For example, the decision list's
        // `setNumCpuThreads` answers "" while the printer lights answer "1".
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, row.defaultText);
        EXPECT_EQ(plugin.getAllowedValues(row.type, row.parameter), row.allowed);
        // No parameter in these rows has a description.
        EXPECT_EQ(plugin.getParameterDescription(row.type, row.parameter), nullptr);
        MessageDeclarationMap declared;
        plugin.getParameters(row.type, declared);
        ASSERT_EQ(declared.count(row.parameter), 1u);
        EXPECT_EQ(declared.at(row.parameter).type, row.typeCode);
    }
    // Total declared parameters per type. The rows above test only a sample of them.
    const struct {
        const char* type;
        size_t count;
    } counts[] = {{"ColorDecisionList", 20},
                  {"ColorDecisionListVyd", 14},
                  {"PrinterLights", 9},
                  {"TorvaLookToneMapLut", 6}};
    for (const auto& entry : counts) {
        MessageDeclarationMap declared;
        plugin.getParameters(entry.type, declared);
        EXPECT_EQ(declared.size(), entry.count) << entry.type;
        // Lookup is case-sensitive: "redslope" is not "redSlope", so it gives no default and no
        // allowed values for any type.
        EXPECT_EQ(plugin.getParameterDefault(entry.type, "redslope"), nullptr);
        EXPECT_TRUE(plugin.getAllowedValues(entry.type, "redslope").empty());
    }
    // An unknown type gets a null default, not an exception.
    EXPECT_EQ(plugin.getParameterDefault("NoSuchType", "mode"), nullptr);
}

// The rows come from the nodes' own declarations, allowed values included.
TEST(LookPlugin, ReportsWhatAFreshNodeDeclares) {
    const LookPlugin plugin;
    for (const char* type : plugin.getNodeTypes()) {
        kestrune_test::expectReportedAsDeclared(plugin, type);
    }
}

}  // namespace
