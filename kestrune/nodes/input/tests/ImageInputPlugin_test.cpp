/*
 * Checks what ImageInputPlugin answers for its one type and for an unknown name. It also checks
 * that the plug-in's parameter table matches what a newly created CPU node declares.
 */
#include "nodes/input/ImageInputPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/tests/support/ReportedParameters.h"
#include "nodes/input/ImageInput.h"

namespace {

TEST(ImageInputPluginTest, Answers) {
    const ImageInputPlugin plugin;
    EXPECT_EQ(plugin.getFeatureLevel(), 6);
    // Only the type added in the constructor is listed.
    ASSERT_EQ(plugin.getNodeTypes().size(), 1u);
    EXPECT_STREQ(plugin.getNodeTypes()[0], "ImageInput");
    // With no GPU factory registered, a GPU request yields nullptr even for the known type. A CPU
    // request for an unknown name yields nullptr as well.
    EXPECT_EQ(plugin.createGpuNode("ImageInput", ElementIdHashedString("ImageInput", "g"), nullptr),
              nullptr);
    EXPECT_EQ(plugin.createCpuNode("Other", ElementIdHashedString("Other", "o"),
                                   Brovik::ImgAlignment(), nullptr),
              nullptr);
    EXPECT_FALSE(plugin.hasGpu("ImageInput"));
    // hasCpu ignores its argument, so an unknown name still answers true.
    EXPECT_TRUE(plugin.hasCpu("Other"));
    EXPECT_FALSE(plugin.canBeDisabled("ImageInput"));
    EXPECT_EQ(plugin.getDescription("ImageInput"), std::vector<std::string>{"Image file data"});

    MessageDeclarationMap declared;
    plugin.getParameters("ImageInput", declared);
    const struct {
        const char* parameter;
        const char* message;
        uint32_t type;
    } rows[] = {{"InputImage", "setInputImage", 100},
                {"Width", "setWidth", 0},
                {"Height", "setHeight", 0},
                {"ColorPlanes", "setColorPlanes", 0}};
    // Each of the four parameters is checked for its message name and its type. None of them has a
    // default.
    ASSERT_EQ(declared.size(), 4u);
    for (const auto& row : rows) {
        EXPECT_EQ(declared[row.parameter].name, row.message) << row.parameter;
        EXPECT_EQ(declared[row.parameter].type, row.type) << row.parameter;
        EXPECT_EQ(plugin.getParameterDefault("ImageInput", row.parameter), nullptr);
    }
    MessageDeclarationMap other;
    // An unknown type name fills nothing.
    plugin.getParameters("Other", other);
    EXPECT_TRUE(other.empty());

    std::vector<std::string> in, out;
    plugin.getPortNames("anything", in, out);
    EXPECT_TRUE(in.empty());
    EXPECT_EQ(out, std::vector<std::string>{"out"});

    uint32_t version[4];
    plugin.getVersion("ImageInput", version[0], version[1], version[2], version[3]);
    EXPECT_EQ(std::vector<uint32_t>(version, version + 4), (std::vector<uint32_t>{1, 0, 0, 1}));
    // An unknown name writes all zeros instead of failing.
    plugin.getVersion("Other", version[0], version[1], version[2], version[3]);
    EXPECT_EQ(std::vector<uint32_t>(version, version + 4), (std::vector<uint32_t>{0, 0, 0, 0}));
}

// The type's table comes from the node's declarations.
TEST(ImageInputPluginTest, ReportsWhatAFreshNodeDeclares) {
    const ImageInputPlugin plugin;
    const std::unique_ptr<Node> node(
        plugin.createCpuNode("ImageInput", ElementIdHashedString("ImageInput", "fresh"),
                             Brovik::ImgAlignment(), nullptr));
    ASSERT_NE(node, nullptr);
    // Compares the reported table with the parameters the node itself holds, so the two are kept
    // in step.
    kestrune_test::expectReportsDeclarations(plugin, "ImageInput",
                                             dynamic_cast<ImageInputCpuNode&>(*node).parameters);
}

}  // namespace
