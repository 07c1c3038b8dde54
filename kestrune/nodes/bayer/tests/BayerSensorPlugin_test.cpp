/*
 * Checks the Bayer sensor plug-in's catalogue through the shared plugin() instance from the node
 * harness. It covers the type names and their order, the feature level, GPU support, versions,
 * ports, parameter counts, defaults and allowed values. The last test passes each type to
 * expectReportedAsDeclared along with the few parameter names the plug-in adds itself. Every other
 * parameter it reports must therefore come from a freshly built node.
 */
#include "nodes/bayer/BayerSensorPlugin.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/tests/support/ReportedParameters.h"
#include "nodes/bayer/tests/BayerNodeHarness.h"

namespace {

using bayer_test::plugin;
using Names = std::vector<std::string>;

TEST(BayerSensorPlugin, ListsItsTypesInNameOrderUnderOneGroup) {
    std::vector<std::string> types;
    for (const char* type : plugin().getNodeTypes()) {
        types.emplace_back(type);
    }
    // The order is byte order. Every upper-case name precedes "debayering", and "BayerProxy"
    // precedes "Bayering" because 'P' sorts before 'i'.
    EXPECT_EQ(types, (Names{"BayerDeadPixel", "BayerPatternColors", "BayerProxy", "Bayering",
                            "debayering"}));
    // getFeatureLevel takes no type, so this single value covers the plug-in as a whole.
    EXPECT_EQ(plugin().getFeatureLevel(), 7);
    for (const std::string& type : types) {
        EXPECT_EQ(plugin().getDescription(type), Names{"Bayer Sensor"}) << type;
        EXPECT_TRUE(plugin().hasCpu(type)) << type;
        // Proxy and dead-pixel correction have no GPU twin.
        const bool gpu = type != "BayerProxy" && type != "BayerDeadPixel";
        EXPECT_EQ(plugin().hasGpu(type), gpu) << type;
        EXPECT_TRUE(plugin().canBeDisabled(type)) << type;
        // Only the existence of a node is checked. The last argument is null for both CPU and GPU
        // creation.
        std::unique_ptr<Node> node(plugin().createCpuNode(type, ElementIdHashedString(type, "x"),
                                                          Brovik::ImgAlignment(), nullptr));
        EXPECT_NE(node, nullptr) << type;
        // Building a GPU node makes no GL call, so no context is needed here.
        std::unique_ptr<Node> gpuNode(
            plugin().createGpuNode(type, ElementIdHashedString(type, "x"), nullptr));
        // For BayerProxy and BayerDeadPixel, createGpuNode is expected to return null rather than
        // throw.
        EXPECT_EQ(gpuNode != nullptr, gpu) << type;
    }
}

TEST(BayerSensorPlugin, VersionsPortsAndParameterCounts) {
    struct Case {
        const char* type;
        uint32_t version[4];
        Names in;
        size_t parameters;
    };
    // Every type has the single output "out". Only BayerDeadPixel takes a second input, "mask",
    // has a non-zero minor version, and declares "disable" among its parameters.
    const Case cases[] = {
        {"debayering", {1, 0, 0, 25}, {"in"}, 37},
        {"BayerPatternColors", {1, 0, 0, 1}, {"in"}, 2},
        {"Bayering", {1, 0, 0, 3}, {"in"}, 5},
        {"BayerProxy", {1, 0, 0, 4}, {"in"}, 2},
        {"BayerDeadPixel", {1, 2, 0, 0}, {"in", "mask"}, 3},
    };
    for (const Case& c : cases) {
        uint32_t v[4] = {};
        plugin().getVersion(c.type, v[0], v[1], v[2], v[3]);
        EXPECT_EQ(std::vector<uint32_t>(v, v + 4), std::vector<uint32_t>(c.version, c.version + 4))
            << c.type;
        Names in;
        Names out;
        plugin().getPortNames(c.type, in, out);
        EXPECT_EQ(in, c.in) << c.type;
        EXPECT_EQ(out, Names{"out"}) << c.type;
        MessageDeclarationMap parameters;
        plugin().getParameters(c.type, parameters);
        EXPECT_EQ(parameters.size(), c.parameters) << c.type;
        EXPECT_EQ(parameters.count("disable"), std::string(c.type) == "BayerDeadPixel" ? 1u : 0u)
            << c.type;
    }
}

TEST(BayerSensorPlugin, DefaultsOfTheTables) {
    struct Case {
        const char* type;
        const char* param;
        const char* expected;  // null: none
    };
    // A null expectation means getParameterDefault returns null for a name the type does not
    // declare. Names are case sensitive: debayering answers "pattern" while Bayering answers only
    // "Pattern". An empty string, as for LUTFile, is a declared default, not a missing one.
    const Case cases[] = {
        {"debayering", "pattern", "grbg"},
        {"debayering", "threshold", "128"},
        {"debayering", "SaturationCorrection", "true"},
        {"debayering", "DebayerMethod", "Q50"},
        {"debayering", "ImageBitDepth", "12"},
        {"debayering", "LUTFile", ""},
        {"debayering", "PreLUTMatrix", ""},
        {"debayering", "PostLUTMatrix", ""},
        {"debayering", "setZokInternalDomain", "log12"},
        {"debayering", "setDebayerHighSpeedCamCutoffG", "0.74"},
        {"debayering", "setStripeOverlap", "4"},
        {"debayering", "setThreadingModel", "default"},
        {"debayering", "setThreadingGroupId", "default"},
        {"debayering", "disable", nullptr},
        {"BayerPatternColors", "pattern", "grbg"},
        {"BayerPatternColors", "Pattern", nullptr},
        {"Bayering", "Pattern", "grbg"},
        {"Bayering", "pattern", nullptr},
        {"Bayering", "R-G Gain", "1.0"},
        {"Bayering", "B-G Offset", "0"},
        {"BayerProxy", "Method", "NN"},
        {"BayerProxy", "Factor", "2"},
        {"BayerDeadPixel", "method", "TorvaStatic"},
        {"BayerDeadPixel", "disable", "false"},
    };
    for (const Case& c : cases) {
        const char* got = plugin().getParameterDefault(c.type, c.param);
        if (c.expected == nullptr) {
            EXPECT_EQ(got, nullptr) << c.type << " " << c.param;
        } else {
            ASSERT_NE(got, nullptr) << c.type << " " << c.param;
            EXPECT_STREQ(got, c.expected) << c.type << " " << c.param;
        }
    }
    // Beyond the defaults, the declared types show that Bayering's offsets are integers and its
    // gains are doubles.
    MessageDeclarationMap parameters;
    plugin().getParameters("Bayering", parameters);
    EXPECT_EQ(parameters.at("R-G Offset").type, MessageTypeInt);
    EXPECT_EQ(parameters.at("B-G Gain").type, MessageTypeDouble);
}

TEST(BayerSensorPlugin, AllowedValues) {
    const Names patterns{"grbg", "gbrg", "rggb", "bggr"};
    const Names methods{"Q50",
                        "NearestRel",
                        "NearestRelFast",
                        "NearestRel-12bit-orig",
                        "Bilinear",
                        "Separate",
                        "HighSpeedA",
                        "HighSpeedACam",
                        "ZOK-OXEL-1A",
                        "ZOK-OXEL-1B",
                        "ZOK-OXEL-mix-1A",
                        "ZOK-OXEL-mix-1B",
                        "ZOK-OXEL-mix-1C",
                        "ZOK-OXEL-sharp",
                        "ZOK-OXEL-hw",
                        "VerySimple"};
    // getAllowedValues returns an empty list both for free-form parameters such as threshold and
    // for names the type does not declare, as with "pattern" on Bayering or "nothing" on
    // BayerDeadPixel.
    EXPECT_EQ(plugin().getAllowedValues("debayering", "DebayerMethod"), methods);
    EXPECT_EQ(plugin().getAllowedValues("debayering", "pattern"), patterns);
    EXPECT_EQ(plugin().getAllowedValues("debayering", "setZokOutputDomain"),
              (Names{"lin16", "log12"}));
    // The threading choices are compared with getThreadingModelNames, so the list is not repeated
    // here.
    EXPECT_EQ(plugin().getAllowedValues("debayering", "setThreadingModel"),
              getThreadingModelNames());
    EXPECT_EQ(plugin().getAllowedValues("debayering", "threshold"), Names{});
    EXPECT_EQ(plugin().getAllowedValues("BayerPatternColors", "pattern"), patterns);
    EXPECT_EQ(plugin().getAllowedValues("Bayering", "Pattern"), patterns);
    EXPECT_EQ(plugin().getAllowedValues("Bayering", "pattern"), Names{});
    EXPECT_EQ(plugin().getAllowedValues("BayerProxy", "Method"), (Names{"NN", "reduce"}));
    EXPECT_EQ(plugin().getAllowedValues("BayerDeadPixel", "method"),
              (Names{"MarkDeadPixel", "TorvaStatic", "TorvaStaticGradient", "TorvaStaticMeanGrad",
                     "TorvaDynamic", "TorvaStaticExp", "Q51Static"}));
    EXPECT_EQ(plugin().getAllowedValues("BayerDeadPixel", "nothing"), Names{});
}

// The rows come from the nodes' own declarations; only the parameters the CPU
// node takes apart outside its list are the plug-in's.
TEST(BayerSensorPlugin, ReportsWhatAFreshNodeDeclares) {
    // Types missing from this map add no parameters of their own and get an empty set. debayering
    // handles pattern and DebayerMethod itself, and BayerDeadPixel handles its disable flag.
    const std::map<std::string, std::set<std::string>> pluginOwn{
        {"debayering", {"pattern", "DebayerMethod"}}, {"BayerDeadPixel", {"disable"}}};
    for (const char* type : plugin().getNodeTypes()) {
        const auto own = pluginOwn.find(type);
        kestrune_test::expectReportedAsDeclared(
            plugin(), type, {own == pluginOwn.end() ? std::set<std::string>() : own->second});
    }
}

}  // namespace
