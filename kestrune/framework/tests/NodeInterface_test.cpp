/*
 * Checks NodeInterfaceConfigured both when built from a parameter table and when built with
 * nothing. Built from a table, it merges its entries into a caller's declaration map without
 * dropping entries already there, and answers defaults by parameter name. Built empty, it answers
 * every query with an empty, false, null or zero value.
 */
#include "framework/NodeInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NodeInterfaceConfiguredTest, AnswersFromItsParameterTable) {
    const NodeInterfaceConfigured described({{"gain", MessageTypeDouble, "1.0"},
                                             {"lut", MessageTypeCustom, "ignored"},
                                             {"name", MessageTypeString, ""}});
    MessageDeclarationMap declarations;
    declarations["kept"] = MessageDeclaration("kept", MessageTypeBool);
    // Adds the three table entries to the one already present, giving four.
    described.getParameters(declarations);
    ASSERT_EQ(declarations.size(), 4u);
    EXPECT_EQ(declarations["gain"].type, MessageTypeDouble);
    EXPECT_EQ(declarations["lut"].name, "lut");
    EXPECT_EQ(declarations["kept"].type, MessageTypeBool);

    EXPECT_STREQ(described.getParameterDefault("gain"), "1.0");
    EXPECT_STREQ(described.getParameterDefault("name"), "");
    // A custom-typed parameter has no default even though the table gives it text, and an unknown
    // name also gives null.
    EXPECT_EQ(described.getParameterDefault("lut"), nullptr);
    EXPECT_EQ(described.getParameterDefault("missing"), nullptr);
}

TEST(NodeInterfaceConfiguredTest, DefaultsOfAnEmptyType) {
    const NodeInterfaceConfigured empty;
    EXPECT_EQ(empty.getNodeType(), "");
    EXPECT_FALSE(empty.hasCpu());
    EXPECT_FALSE(empty.hasGpu());
    EXPECT_FALSE(empty.canBeDisabled());
    EXPECT_EQ(empty.createCpuNode(ElementIdHashedString("T", "n"), Brovik::ImgAlignment(), nullptr),
              nullptr);
    EXPECT_EQ(empty.createGpuNode(ElementIdHashedString("T", "n"), nullptr), nullptr);
    EXPECT_TRUE(empty.getAllowedValues("x").empty());
    EXPECT_EQ(empty.getParameterDescription("x"), nullptr);
    EXPECT_TRUE(empty.getDescription().empty());
    std::vector<std::string> in{"a"}, out;
    // The in vector keeps its one entry, so the empty type leaves what the caller passed in place.
    empty.getPortNames(in, out);
    EXPECT_EQ(in.size(), 1u);
    EXPECT_TRUE(out.empty());
    uint32_t version[4] = {9, 9, 9, 9};
    empty.getVersion(version[0], version[1], version[2], version[3]);
    // All four parts were 9 before the call, so a sum of 0 shows that each was set to zero.
    EXPECT_EQ(version[0] + version[1] + version[2] + version[3], 0u);
}

}  // namespace
