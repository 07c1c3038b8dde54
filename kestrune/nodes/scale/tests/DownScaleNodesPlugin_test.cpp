/*
 * Checks what DownScaleNodesPlugin reports about its four node types, and that those reports match
 * the nodes it builds. The first two tests read the plugin's own answers: versions, group, ports,
 * disable and GPU support, plus each parameter's message name, type code, default and allowed
 * values. The third compares those answers with the ParameterList of a freshly created CPU node.
 * The last loads the plugin into a PluginManager and checks the parameter names a NodeFactory
 * offers for each type.
 */
#include "nodes/scale/DownScaleNodesPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/PluginManager.h"
#include "nodes/scale/DownScale32CpuNode.h"
#include "nodes/scale/DownScaleCpuNode.h"
#include "nodes/scale/DownScaleFilterFileCpuNode.h"
#include "framework/ThreadingModel.h"
#include "framework/tests/support/ReportedParameters.h"
#include "graph/NodeFactory.h"

namespace {

TEST(DownScaleNodesPlugin, TypesVersionsAndGroup) {
    const DownScaleNodesPlugin plugin;
    EXPECT_EQ(plugin.getFeatureLevel(), 7);
    const std::vector<const char*> types = plugin.getNodeTypes();
    const struct {
        const char* type;
        uint32_t build;
        bool canDisable;
        bool gpu;
    } expected[] = {{"DownScale", 14, false, true},
                    {"DownScale32", 3, false, true},
                    {"DownScale32Preset", 3, false, false},
                    {"DownScaleFilterFile", 1, true, true}};
    ASSERT_EQ(types.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].type);
        EXPECT_STREQ(types[i], expected[i].type);
        // Each field starts at 9, so any field that getVersion leaves unwritten shows up as a
        // mismatch.
        uint32_t v[4] = {9, 9, 9, 9};
        plugin.getVersion(expected[i].type, v[0], v[1], v[2], v[3]);
        EXPECT_EQ((std::vector<uint32_t>{v[0], v[1], v[2], v[3]}),
                  (std::vector<uint32_t>{1, 0, 0, expected[i].build}));
        EXPECT_EQ(plugin.getDescription(expected[i].type), std::vector<std::string>{"Scale"});
        EXPECT_EQ(plugin.canBeDisabled(expected[i].type), expected[i].canDisable);
        EXPECT_TRUE(plugin.hasCpu(expected[i].type));
        std::vector<std::string> in;
        std::vector<std::string> out;
        plugin.getPortNames(expected[i].type, in, out);
        EXPECT_EQ(in, std::vector<std::string>{"in"});
        EXPECT_EQ(out, std::vector<std::string>{"out"});
        EXPECT_EQ(plugin.hasGpu(expected[i].type), expected[i].gpu);
        // Making a GPU node makes no GL object, so no context is needed here.
        std::unique_ptr<Node> gpuNode(
            plugin.createGpuNode(expected[i].type, ElementIdHashedString("t", "n"), nullptr));
        // A GPU node is made exactly for the types whose hasGpu is true; DownScale32Preset gets
        // none.
        EXPECT_EQ(gpuNode != nullptr, expected[i].gpu);
        std::unique_ptr<Node> node(
            plugin.createCpuNode(expected[i].type, ElementIdHashedString(expected[i].type, "n"),
                                 Brovik::ImgAlignment(), nullptr));
        ASSERT_NE(node, nullptr);
        // The id's text joins type and name as ElementID(type:name), the same form that prefixes
        // the node's error messages.
        EXPECT_EQ(node->getId().toString(), std::string("ElementID(") + expected[i].type + ":n)");
    }
}

TEST(DownScaleNodesPlugin, ParameterAnswers) {
    const DownScaleNodesPlugin plugin;
    const std::vector<std::string> none;
    const struct {
        const char* type;
        const char* parameter;
        const char* message;
        uint32_t typeCode;
        const char* defaultText;
        std::vector<std::string> allowed;
    } rows[] = {
        {"DownScale", "method", "setMethod", MessageTypeInt, "0", none},
        {"DownScale", "sharpness", "setSharpness", MessageTypeInt, "100", none},
        {"DownScale", "workflow", "setWorkflow", MessageTypeString, "full", {"full", "2K", "HD"}},
        {"DownScale",
         "aspect",
         "setAspect",
         MessageTypeString,
         "1_33",
         {"1_31", "1_33", "1_78", "1_85", "2_39"}},
        {"DownScale",
         "cropmode",
         "setCropmode",
         MessageTypeString,
         "none",
         {"none", "crop", "box"}},
        {"DownScale", "anamorph", "setAnamorph", MessageTypeString, "none", {"none", "compress"}},
        {"DownScale",
         "downscale",
         "setDownScale",
         MessageTypeString,
         "1_50",
         {"1_00", "1_25", "1_40", "1_41", "1_50", "1_60", "1_66", "1_75", "1_78", "1_80", "2_00",
          "3_00", "3_75", "off"}},
        {"DownScale",
         "direction",
         "setDirection",
         MessageTypeString,
         "Both",
         {"Both", "Horizontal", "Vertical"}},
        {"DownScale", "filterSize", "setFilterSize", MessageTypeString, "7", {"7", "9"}},
        {"DownScale", "sharpnessLimit", "setSharpnessLimit", MessageTypeInt, "200", none},
        {"DownScale", "filterMaxIterations", "setFilterOptMaxIterations", MessageTypeInt, "100",
         none},
        {"DownScale", "setNumCpuThreads", "setNumCpuThreads", MessageTypeInt, "1", none},
        {"DownScale", "ThreadingModel", "setThreadingModel", MessageTypeString, "pthread-pool",
         getThreadingModelNames()},
        {"DownScale",
         "ThreadingStrategy",
         "setThreadingStrategy",
         MessageTypeString,
         "planes",
         {"planes", "stripes"}},
        {"DownScale", "setThreadingGroupId", "setThreadingGroupId", MessageTypeString, "default",
         none},
        {"DownScale32", "setFilterCoeff0", "setFilterCoeff0", MessageTypeInt, "-10", none},
        {"DownScale32", "setFilterCoeff4", "setFilterCoeff4", MessageTypeInt, "401", none},
        {"DownScale32", "setFilterCoeff8", "setFilterCoeff8", MessageTypeInt, "-7", none},
        {"DownScale32", "setFilterScale", "setFilterScale", MessageTypeInt, "512", none},
        {"DownScale32Preset",
         "setPreset",
         "setPreset",
         MessageTypeString,
         "",
         {"Q51Standard", "Q51Sharp1", "Q51Sharp2"}},
        {"DownScaleFilterFile", "setFilterFile", "setFilterFile", MessageTypeString, "", none},
    };
    // Answers are keyed by parameter name, and the declared message name can differ from it, as
    // with method and setMethod. Rows given none expect an empty allowed list.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.parameter);
        MessageDeclarationMap declared;
        plugin.getParameters(row.type, declared);
        ASSERT_EQ(declared.count(row.parameter), 1u);
        EXPECT_EQ(declared[row.parameter].name, row.message);
        EXPECT_EQ(declared[row.parameter].type, row.typeCode);
        ASSERT_NE(plugin.getParameterDefault(row.type, row.parameter), nullptr);
        EXPECT_STREQ(plugin.getParameterDefault(row.type, row.parameter), row.defaultText);
        EXPECT_EQ(plugin.getAllowedValues(row.type, row.parameter), row.allowed);
    }
    const struct {
        const char* type;
        size_t count;
    } counts[] = {{"DownScale", 15},
                  {"DownScale32", 10},
                  {"DownScale32Preset", 1},
                  {"DownScaleFilterFile", 1}};
    // The fifteen DownScale rows above are its whole list, while the DownScale32 rows show four of
    // its ten.
    for (const auto& c : counts) {
        MessageDeclarationMap declared;
        plugin.getParameters(c.type, declared);
        EXPECT_EQ(declared.size(), c.count) << c.type;
    }
    // Defaults are looked up by parameter name, so the message name finds nothing.
    EXPECT_EQ(plugin.getParameterDefault("DownScale", "setMethod"), nullptr);
    // An unknown parameter yields an empty list.
    EXPECT_TRUE(plugin.getAllowedValues("DownScale", "nothing").empty());
}

// Every type's rows come from its node's own declarations; the two types of
// one node each leave out what the other lists.
TEST(DownScaleNodesPlugin, ReportsWhatAFreshNodeDeclares) {
    const DownScaleNodesPlugin plugin;
    const struct {
        const char* type;
        // declared casts the created node to its class to reach its list; a node of another class
        // makes the reference cast throw std::bad_cast.
        const ParameterList& (*declared)(Node& node);
        // The count of declarations the node holds but the type does not report. DownScale32 hides
        // one and DownScale32Preset hides kTaps + 1. Both read the same DownScale32CpuNode list,
        // so 10 + 1 and 1 + kTaps + 1 cover it.
        size_t unreported;
    } types[] = {
        {"DownScale",
         [](Node& node) -> const ParameterList& {
             return dynamic_cast<DownScaleCpuNode&>(node).parameters;
         },
         0},
        {"DownScale32",
         [](Node& node) -> const ParameterList& {
             return dynamic_cast<DownScale32CpuNode&>(node).parameters;
         },
         1},
        {"DownScale32Preset",
         [](Node& node) -> const ParameterList& {
             return dynamic_cast<DownScale32CpuNode&>(node).parameters;
         },
         DownScale32NodeBase::kTaps + 1},
        {"DownScaleFilterFile",
         [](Node& node) -> const ParameterList& {
             return dynamic_cast<DownScaleFilterFileCpuNode&>(node).parameters;
         },
         0},
    };
    for (const auto& row : types) {
        std::unique_ptr<Node> node(plugin.createCpuNode(
            row.type, ElementIdHashedString(row.type, "fresh"), Brovik::ImgAlignment(), nullptr));
        ASSERT_NE(node, nullptr);
        kestrune_test::expectReportsDeclarations(plugin, row.type, row.declared(*node),
                                                 row.unreported);
    }
}

TEST(DownScaleNodesPlugin, FactoryOffersDisableOnlyForTheFilterFileType) {
    PluginManager plugins;
    ASSERT_FALSE(plugins.loadPlugins(new DownScaleNodesPlugin()).isError());
    NodeFactory factory(&plugins);
    const auto names = [&](const char* type) {
        std::vector<std::string> found;
        for (const auto& parameter : factory.getNodeTypeInfo(type).parameters) {
            found.push_back(parameter.name);
        }
        return found;
    };
    const auto has = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // rendermode is offered for every type, and disable only where canBeDisabled is true, which
    // the first test records only for DownScaleFilterFile.
    for (const char* type : {"DownScale", "DownScale32", "DownScale32Preset"}) {
        const std::vector<std::string> parameters = names(type);
        EXPECT_TRUE(has(parameters, "rendermode")) << type;
        EXPECT_FALSE(has(parameters, "disable")) << type;
    }
    const std::vector<std::string> file = names("DownScaleFilterFile");
    // The exact order shows the factory placing rendermode and disable after the type's own
    // parameter.
    EXPECT_EQ(file, (std::vector<std::string>{"setFilterFile", "rendermode", "disable"}));
}

}  // namespace
