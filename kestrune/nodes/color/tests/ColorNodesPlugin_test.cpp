/*
 * Checks the colour plug-in's answers against tables written here by hand: the type list and
 * feature level, GPU availability, versions, declared parameters with their message names, value
 * types, defaults, allowed values and descriptions, and port names. Further tests require empty
 * answers for names outside the list, even names that differ only in case. They also require each
 * created CPU node to be a monadic in-place node that handles every declared message with a value
 * of its type and fails on any other value. The two offset types must create one node class.
 */
#include "nodes/color/ColorNodesPlugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/NodeImgProcMonadic.h"
#include "framework/ThreadingModel.h"
#include "framework/tests/support/ReportedParameters.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One expected parameter: the key in the declaration map, the message name stored under that key,
// the value-type code, and the default text that getParameterDefault must return.
struct Row {
    const char* parameter;
    const char* message;
    uint32_t type;
    // Compared through orNull, so a null here requires a null answer, not an empty string.
    const char* defaultText;  // null: none
};

// The nine matrix elements, whose defaults form the identity; key and message name are the same.
const std::vector<Row> kMatrix{
    {"set00", "set00", 1, "1.0"}, {"set01", "set01", 1, "0.0"}, {"set02", "set02", 1, "0.0"},
    {"set10", "set10", 1, "0.0"}, {"set11", "set11", 1, "1.0"}, {"set12", "set12", 1, "0.0"},
    {"set20", "set20", 1, "0.0"}, {"set21", "set21", 1, "0.0"}, {"set22", "set22", 1, "1.0"}};
// Shared offset row, appended to each type that scales or shifts sample values.
const Row kOffset{"setImageDataOffsetValue", "setImageDataOffsetValue", 0, "0"};
// The threading group id has no default; the model's allowed values come from
// getThreadingModelNames().
const std::vector<Row> kThreading{{"setNumCpuThreads", "setNumCpuThreads", 0, "1"},
                                  {"setThreadingModel", "setThreadingModel", 3, "default"},
                                  {"setThreadingGroupId", "setThreadingGroupId", 3, nullptr}};
// Unlike the matrix rows, these keys differ from the message names they map to.
const std::vector<Row> kBalance{{"red", "setColorBalanceRed", 1, "1.0"},
                                {"green", "setColorBalanceGreen", 1, "1.0"},
                                {"blue", "setColorBalanceBlue", 1, "1.0"}};

// Concatenates the blocks in argument order, so a type's rows are its shared blocks plus its own;
// an empty list gives an empty vector.
std::vector<Row> join(std::initializer_list<std::vector<Row>> parts) {
    std::vector<Row> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Expected answers for one node type; version holds the four numbers getVersion must write.
struct Type {
    const char* name;
    std::array<uint32_t, 4> version;
    std::vector<Row> rows;
    bool threading;
};

// The whole answer of the plug-in, written out independently of its own table.
const std::vector<Type>& expectedTypes() {
    // Built once on first call; the order must match getNodeTypes(), because the name check uses
    // the order-sensitive ElementsAreArray.
    static const std::vector<Type> types{
        {"Brightness", {1, 0, 0, 4}, {{"brightness", "setBrightness", 1, "1.0"}, kOffset}, false},
        {"Saturation", {1, 0, 0, 2}, {{"saturation", "setSaturation", 1, "1.0"}}, false},
        {"Monochrome",
         {1, 0, 0, 2},
         {{"redWeight", "setMonochromeWeightRed", 1, "0.2126"},
          {"greenWeight", "setMonochromeWeightGreen", 1, "0.7152"},
          {"blueWeight", "setMonochromeWeightBlue", 1, "0.0722"},
          {"normalizeCoeffSum", "setNormalizeCoeffSum", 2, "true"}},
         false},
        {"ColorBalance", {1, 0, 0, 4}, join({kBalance, {kOffset}, kThreading}), true},
        {"ColorTemperature",
         {1, 0, 0, 2},
         {{"colorTemperature", "setColorTemperature", 1, "3200.0"}, kOffset},
         false},
        {"ColorOffset", {1, 0, 0, 3}, {{"offset", "setColorOffset", 0, "0"}}, false},
        {"ColorOffsetRGB",
         {1, 0, 0, 3},
         {{"redOffset", "setRedColorOffset", 0, "0"},
          {"greenOffset", "setGreenColorOffset", 0, "0"},
          {"blueOffset", "setBlueColorOffset", 0, "0"}},
         false},
        {"Gamma", {1, 0, 0, 2}, {{"gamma", "setGamma", 1, "1.0"}}, false},
        {"Gain", {1, 0, 0, 3}, {{"gain", "setGain", 1, "0.0"}, kOffset}, false},
        {"VideoCurve",
         {1, 0, 0, 1},
         {{"gamma", "setGamma", 1, "0.45"},
          {"blackGain", "setBlackGain", 1, "4.5"},
          {"whiteGain", "setWhiteGain", 1, "1.099"},
          {"convertToVideo", "setConvertToVideo", 2, "true"}},
         false},
        {"ColorMatrix", {1, 0, 0, 8}, join({kMatrix, {kOffset}, kThreading}), true},
        {"ColorMatrixAdaptive",
         {1, 0, 0, 9},
         join({kMatrix,
               {kOffset},
               {{"setSaturationLowThreshold", "setSaturationLowThreshold", 1, "0.5"},
                {"setSaturationHighThreshold", "setSaturationHighThreshold", 1, "0.75"},
                {"setNegativeValueGain", "setNegativeValueGain", 1, "1.0"}},
               kThreading}),
         true},
        {"ColorMatrixAdaptiveGainOffs",
         {1, 0, 0, 4},
         join({kMatrix,
               {kOffset},
               {{"setGain", "setGain", 1, "2.0"},
                {"setOffs", "setOffs", 1, "512.0"},
                {"setAlgorithm", "setAlgorithm", 0, "0"}}}),
         false},
        {"HighlightDesaturation",
         {1, 0, 0, 3},
         {{"setDarkThreshold", "setDarkThreshold", 1, "0.0"},
          {"setLowThreshold", "setLowThreshold", 1, "0.05"},
          {"setMidThreshold", "setMidThreshold", 1, "0.85"},
          {"setHighThreshold", "setHighThreshold", 1, "0.9"}},
         false},
        {"BayerColorBalance",
         {1, 0, 0, 3},
         join({kBalance,
               {kOffset},
               {{"bayerPattern", "bayerPattern", 3, "RGGB"}, {"bitDepth", "bitDepth", 0, nullptr}},
               kThreading}),
         true},
        {"SaturationMatrix",
         {1, 0, 0, 1},
         join({kMatrix,
               {kOffset},
               kThreading,
               {{"setSaturationFactor", "setSaturationFactor", 1, "1.0"},
                {"setSaturationRed", "setSaturationRed", 1, "0.2126"},
                {"setSaturationGreen", "setSaturationGreen", 1, "0.7152"},
                {"setSaturationBlue", "setSaturationBlue", 1, "0.0722"}}}),
         true},
    };
    return types;
}

// Lets EXPECT_STREQ compare strings that may be null by mapping null to "(null)" on both sides; a
// real default of "(null)" would pass as null.
const char* orNull(const char* text) {
    return text == nullptr ? "(null)" : text;
}

TEST(ColorNodesPlugin, AnswersEveryTypeFromItsTable) {
    ColorNodesPlugin plugin;
    EXPECT_EQ(plugin.getFeatureLevel(), 7);
    std::vector<std::string> names;
    // Copied into std::string so that the names are compared by content, not by pointer.
    for (const char* name : plugin.getNodeTypes()) {
        names.emplace_back(name);
    }
    std::vector<std::string> expectedNames;
    for (const Type& type : expectedTypes()) {
        expectedNames.emplace_back(type.name);
    }
    // Fails on a missing, extra or reordered type name.
    EXPECT_THAT(names, ElementsAreArray(expectedNames));

    for (const Type& type : expectedTypes()) {
        // Tags every failure below with the type it came from.
        SCOPED_TRACE(type.name);
        EXPECT_TRUE(plugin.hasCpu(type.name));
        // The video curve alone has no GPU node.
        EXPECT_EQ(plugin.hasGpu(type.name), std::string(type.name) != "VideoCurve");
        // Made without GL: a GPU node touches its context only when it runs.
        const std::unique_ptr<Node> gpu(
            plugin.createGpuNode(type.name, ElementIdHashedString(type.name, "g"), nullptr));
        // The GPU node must exist exactly when hasGpu says so; the unique_ptr deletes it at the
        // end of each iteration.
        EXPECT_EQ(gpu != nullptr, plugin.hasGpu(type.name));
        EXPECT_TRUE(plugin.canBeDisabled(type.name));
        // One fixed description for every type; the next test shows it holds for unknown names
        // too.
        EXPECT_THAT(plugin.getDescription(type.name), ElementsAre("Colors"));
        // Preset to 9 so that a slot getVersion leaves unwritten fails the check.
        uint32_t v[4] = {9, 9, 9, 9};
        plugin.getVersion(type.name, v[0], v[1], v[2], v[3]);
        EXPECT_THAT(v, ElementsAreArray(type.version));

        // The preset "kept" entry shows getParameters adds to the map rather than clearing it:
        // Brightness, with two rows, must leave three entries.
        MessageDeclarationMap declared{{"kept", MessageDeclaration("kept", 3)}};
        plugin.getParameters(type.name, declared);
        EXPECT_EQ(declared.size(), type.rows.size() + 1);
        EXPECT_EQ(declared["kept"].name, "kept");
        for (const Row& row : type.rows) {
            SCOPED_TRACE(row.parameter);
            // ASSERT stops the whole test on a missing key, before operator[] below would insert
            // an empty declaration and report misleading mismatches.
            ASSERT_EQ(declared.count(row.parameter), 1u);
            EXPECT_EQ(declared[row.parameter].name, row.message);
            EXPECT_EQ(declared[row.parameter].type, row.type);
            EXPECT_STREQ(orNull(plugin.getParameterDefault(type.name, row.parameter)),
                         orNull(row.defaultText));
            // Stays empty for all other parameters, so they must report no allowed values.
            std::vector<std::string> allowed;
            if (std::string(row.parameter) == "setThreadingModel") {
                allowed = getThreadingModelNames();
            } else if (std::string(row.parameter) == "bayerPattern") {
                allowed = {"GRBG", "GBRG", "RGGB", "BGGR"};
            }
            EXPECT_EQ(plugin.getAllowedValues(type.name, row.parameter), allowed);
            // Only the ColorOffset type's rows carry a description; every other lookup must be
            // null.
            EXPECT_STREQ(orNull(plugin.getParameterDescription(type.name, row.parameter)),
                         std::string(type.name) == "ColorOffset"
                             ? "Offset added to red, green and blue. Can be negative."
                             : "(null)");
        }
        // The preset "first" shows getPortNames appends to the vectors instead of replacing them.
        std::vector<std::string> in{"first"}, out;
        plugin.getPortNames(type.name, in, out);
        EXPECT_THAT(in, ElementsAre("first", "in"));
        EXPECT_THAT(out, ElementsAre("out"));
    }
}

// The rows come from the nodes' own declarations ("ColorOffset" and
// "ColorOffsetRGB" each report a part of theirs).
TEST(ColorNodesPlugin, ReportsWhatAFreshNodeDeclares) {
    ColorNodesPlugin plugin;
    // Walks the plug-in's own list, so a type missing from expectedTypes() is still covered here.
    for (const char* type : plugin.getNodeTypes()) {
        kestrune_test::expectReportedAsDeclared(plugin, type, {{}, false});
    }
}

TEST(ColorNodesPlugin, NamesOutsideTheListAndOtherTypesParameters) {
    ColorNodesPlugin plugin;
    // Lookup is exact: upper and lower case variants, the empty name and the description text all
    // count as unknown.
    for (const char* type : {"COLORMATRIX", "colormatrix", "", "Colors"}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(plugin.hasCpu(type));
        EXPECT_FALSE(plugin.hasGpu(type));
        EXPECT_EQ(plugin.createCpuNode(type, ElementIdHashedString(type, "n"),
                                       Brovik::ImgAlignment(), nullptr),
                  nullptr);
        EXPECT_EQ(plugin.createGpuNode(type, ElementIdHashedString(type, "n"), nullptr), nullptr);
        uint32_t v[4] = {9, 9, 9, 9};
        plugin.getVersion(type, v[0], v[1], v[2], v[3]);
        // Unknown types zero all four numbers; the preset 9s show they are written, not skipped.
        EXPECT_THAT(v, ElementsAre(0u, 0u, 0u, 0u));
        MessageDeclarationMap declared;
        plugin.getParameters(type, declared);
        EXPECT_TRUE(declared.empty());
        std::vector<std::string> in, out;
        plugin.getPortNames(type, in, out);
        EXPECT_TRUE(in.empty() && out.empty());
        // Description and disabling do not depend on the type name, so they answer as for known
        // types.
        EXPECT_THAT(plugin.getDescription(type), ElementsAre("Colors"));
        EXPECT_TRUE(plugin.canBeDisabled(type));
    }
    // Defaults are kept per type: Saturation declares no offset row, and Brightness declares no
    // threading rows.
    EXPECT_EQ(plugin.getParameterDefault("Saturation", "setImageDataOffsetValue"), nullptr);
    EXPECT_EQ(plugin.getParameterDefault("Brightness", "setNumCpuThreads"), nullptr);
    // Gain's key is "gain"; its message name setGain is not a key.
    EXPECT_EQ(plugin.getParameterDefault("Gain", "setGain"), nullptr);  // by parameter name only
    // Only ColorOffset has descriptions, so its RGB sibling answers null even though it creates
    // the same node.
    EXPECT_EQ(plugin.getParameterDescription("ColorOffsetRGB", "redOffset"), nullptr);
    // This matrix variant declares no threading rows, so the threading model has no allowed values
    // for it.
    EXPECT_TRUE(
        plugin.getAllowedValues("ColorMatrixAdaptiveGainOffs", "setThreadingModel").empty());
}

// Every declared message is one the created node knows, with that value type.
TEST(ColorNodesPlugin, CreatedNodesKnowEveryDeclaredMessage) {
    ColorNodesPlugin plugin;
    for (const Type& type : expectedTypes()) {
        SCOPED_TRACE(type.name);
        std::unique_ptr<Node> node(plugin.createCpuNode(
            type.name, ElementIdHashedString(type.name, "n"), Brovik::ImgAlignment(), nullptr));
        ASSERT_NE(node, nullptr);
        // Every colour node must derive from NodeImgProcMonadic, the type the support code also
        // requires.
        auto* monadic = dynamic_cast<NodeImgProcMonadic*>(node.get());
        ASSERT_NE(monadic, nullptr);
        EXPECT_TRUE(monadic->canDisable);
        EXPECT_EQ(monadic->inPort.dataAccessPolicy, DataAccessInPlace);
        // The ports must be reachable under the names getPortNames reports.
        EXPECT_NO_THROW(node->getInPort("in"));
        EXPECT_NO_THROW(node->getOutPort("out"));
        for (const Row& row : type.rows) {
            SCOPED_TRACE(row.message);
            boost::any value;
            // Picks a value of the declared type: for example, a row of type 1 gets 0.5. Type 3
            // sends its default text, or "default" when the default is null, as for
            // setThreadingGroupId; bitDepth, type 0 with no default, gets 3.
            switch (row.type) {
                case 0:
                    value = 3;
                    break;
                case 1:
                    value = 0.5;
                    break;
                case 2:
                    value = false;
                    break;
                default:
                    value = std::string(row.defaultText ? row.defaultText : "default");
                    break;
            }
            // Two threads instead of three for the thread count.
            if (std::string(row.message) == "setNumCpuThreads") {
                value = 2;
            }
            const Node::MsgResult answer = node->receiveMsg(NamedValue(row.message, value));
            EXPECT_EQ(answer.returnType, Node::Handled) << answer.getMsg();
            // A value of another type is refused, never thrown.
            const Node::MsgResult refused =
                node->receiveMsg(NamedValue(row.message, std::vector<int>{1}));
            EXPECT_EQ(refused.returnType, Node::Failed);
        }
        // Checked after all parameters were set, which shows disabling still works in that state.
        EXPECT_EQ(node->receiveMsg(NamedValue("disable", true)).returnType, Node::Handled);
    }
}

TEST(ColorNodesPlugin, BothOffsetTypesCreateTheSameNode) {
    ColorNodesPlugin plugin;
    std::unique_ptr<Node> single(plugin.createCpuNode(
        "ColorOffset", ElementIdHashedString("ColorOffset", "a"), Brovik::ImgAlignment(), nullptr));
    std::unique_ptr<Node> rgb(plugin.createCpuNode("ColorOffsetRGB",
                                                   ElementIdHashedString("ColorOffsetRGB", "b"),
                                                   Brovik::ImgAlignment(), nullptr));
    // typeid of the dereferenced pointers compares dynamic types; a null result would make typeid
    // throw std::bad_typeid and fail the test.
    EXPECT_EQ(typeid(*single), typeid(*rgb));
}

}  // namespace
