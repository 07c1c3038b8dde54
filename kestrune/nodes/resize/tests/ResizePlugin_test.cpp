/*
 * Checks what the resize plugin reports to a host: its feature level, its two type names, which
 * nodes it can build, each type's parameter rows with message names, codes and defaults, its port
 * names and each type's version. A second test checks that these rows agree with what a freshly
 * built node of each type declares.
 */
#include "nodes/resize/ResizePlugin.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/tests/support/ReportedParameters.h"
#include "nodes/resize/NodeImgProcResize.h"

namespace {

const NodeImgProcResizePlugin& plugin() {
    static const NodeImgProcResizePlugin instance;
    return instance;
}

TEST(ResizePluginTest, AnswersAsOneTable) {
    const NodeImgProcResizePlugin& p = plugin();
    EXPECT_EQ(p.getFeatureLevel(), 3);
    ASSERT_EQ(p.getNodeTypes().size(), 2u);
    EXPECT_STREQ(p.getNodeTypes()[0], "resample");
    EXPECT_STREQ(p.getNodeTypes()[1], "ResampleByScale");
    EXPECT_FALSE(p.hasGpu("resample"));
    EXPECT_TRUE(p.hasCpu("ResampleByScale"));
    EXPECT_FALSE(p.hasCpu("Other"));
    EXPECT_EQ(p.createCpuNode("Other", ElementIdHashedString("Other", "o"), Brovik::ImgAlignment(),
                              nullptr),
              nullptr);
    EXPECT_FALSE(p.canBeDisabled("resample"));
    EXPECT_TRUE(p.getDescription("resample").empty());

    // Width and height report "0", the second of the two default texts the node gives them. The
    // method's second text is empty, so no default is reported for it. The resample table has
    // seven rows and the scale table eight, and the size check below makes sure there are no
    // others.
    const struct {
        const char* type;
        const char* parameter;
        const char* message;
        uint32_t code;
        const char* defaultText;
    } rows[] = {
        {"resample", "width", "setOutputImgWidth", 0, "0"},
        {"resample", "height", "setOutputImgHeight", 0, "0"},
        {"resample", "method", "setMethod", 0, nullptr},
        {"resample", "methodByName", "setMethodByName", 3, "bilinear"},
        {"resample", "numCpuThreads", "setNumCpuThreads", 0, "1"},
        {"resample", "setThreadingModel", "setThreadingModel", 3, "default"},
        {"resample", "setThreadingGroupId", "setThreadingGroupId", 3, nullptr},
        {"ResampleByScale", "scaleFractionNumerator", "setScaleFractionNumerator", 0, "0"},
        {"ResampleByScale", "scaleFractionDenominator", "setScaleFractionDenominator", 0, "1"},
        {"ResampleByScale", "scaleAnamorph", "setScaleAnamorph", 2, "false"},
        {"ResampleByScale", "method", "setMethod", 0, nullptr},
        {"ResampleByScale", "methodByName", "setMethodByName", 3, "bilinear"},
        {"ResampleByScale", "numCpuThreads", "setNumCpuThreads", 0, "1"},
        {"ResampleByScale", "setThreadingModel", "setThreadingModel", 3, "default"},
        {"ResampleByScale", "setThreadingGroupId", "setThreadingGroupId", 3, nullptr},
    };
    MessageDeclarationMap declared[2];
    p.getParameters("resample", declared[0]);
    p.getParameters("ResampleByScale", declared[1]);
    EXPECT_EQ(declared[0].size() + declared[1].size(), std::size(rows));
    for (const auto& row : rows) {
        MessageDeclarationMap& map = declared[std::string(row.type) == "resample" ? 0 : 1];
        EXPECT_EQ(map[row.parameter].name, row.message) << row.type << " " << row.parameter;
        EXPECT_EQ(map[row.parameter].type, row.code) << row.type << " " << row.parameter;
        // A missing default comes back as a null pointer and is compared here as "(none)".
        const char* found = p.getParameterDefault(row.type, row.parameter);
        EXPECT_EQ(found == nullptr ? "(none)" : std::string(found),
                  row.defaultText == nullptr ? "(none)" : std::string(row.defaultText))
            << row.type << " " << row.parameter;
    }
    MessageDeclarationMap other;
    p.getParameters("Other", other);
    EXPECT_TRUE(other.empty());

    std::vector<std::string> in, out;
    p.getPortNames("anything", in, out);
    EXPECT_EQ(in, std::vector<std::string>{"in"});
    EXPECT_EQ(out, std::vector<std::string>{"out"});
    const struct {
        const char* type;
        std::vector<uint32_t> version;
    } versions[] = {
        {"resample", {1, 0, 0, 5}}, {"ResampleByScale", {0, 0, 0, 0}}, {"Other", {0, 0, 0, 0}}};
    for (const auto& v : versions) {
        std::vector<uint32_t> got(4);
        p.getVersion(v.type, got[0], got[1], got[2], got[3]);
        EXPECT_EQ(got, v.version) << v.type;
    }
}

// Both types' rows come from the node's declarations; each leaves out the
// other's sizes, and neither lists the area and the 8:3 border.
TEST(ResizePluginTest, ReportsWhatAFreshNodeDeclares) {
    // The counts follow from the node: resample leaves out the three scale parameters plus the
    // area and the 8:3 flag, making 5; ResampleByScale leaves out width and height plus the same
    // two, making 4.
    const struct {
        const char* type;
        size_t unreported;
    } types[] = {{"resample", 5}, {"ResampleByScale", 4}};
    for (const auto& row : types) {
        std::unique_ptr<Node> node(plugin().createCpuNode(
            row.type, ElementIdHashedString(row.type, "fresh"), Brovik::ImgAlignment(), nullptr));
        ASSERT_NE(node, nullptr);
        // A dynamic_cast to a reference throws if the built node is of another class, so this call
        // also checks the node's type.
        kestrune_test::expectReportsDeclarations(
            plugin(), row.type, dynamic_cast<NodeImgProcResize&>(*node).parameters, row.unreported);
    }
}

}  // namespace
