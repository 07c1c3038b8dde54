/*
 * Tests NodeFactory against an in-test plug-in whose node types are described by TestType entries:
 * which implementations exist, which in ports are declared and which are really built, and which
 * parameters come with which defaults. TestPlugin answers every plug-in query from that map and
 * creates ProbeNodes that answer "kind" with "cpu" or "gpu". FactoryTest loads such plug-ins into
 * a PluginManager at a chosen feature level, then drives createNode and createMetaNode with the
 * instance name "n". The tests cover the GPU switch, refused types, message-declaration tables,
 * ordering in type info, and repair of mismatched port names.
 */
#include "graph/NodeFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/PluginManager.h"
#include "framework/tests/support/CapturedLog.h"
#include "graph/MetaNode.h"
#include "graph/tests/support/ProbeNode.h"

namespace {

using kestrune_test::ProbeEvents;
using kestrune_test::ProbeNode;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One node type of the test plug-in.
struct TestType {
    // Whether the plug-in reports a CPU implementation; hasCpu returns this and a GPU-only type
    // sets it to false.
    bool cpu = true;
    bool gpu = false;
    bool canDisable = false;
    // Claims the implementation and makes no node.
    bool makesNothing = false;
    // In-port names the plug-in reports through getPortNames; when they differ from builtIn, the
    // factory must rename the ports or report an error.
    std::vector<std::string> declaredIn = {"in"};
    // The in ports the created nodes really have.
    std::vector<std::string> builtIn = {"in"};
    // Parameters in the plug-in's own order, with defaults.
    std::vector<std::pair<std::string, const char*>> parameters;
};

// A shared events sink for created probe nodes; no test here reads it.
ProbeEvents unusedEvents;

class TestPlugin : public NodePluginInterface {
public:
    // names_ keeps c_str pointers into the map's keys; they stay valid because types_ is never
    // changed after construction and std::map does not move its nodes.
    TestPlugin(int level, std::map<std::string, TestType> types)
        : level_(level), types_(std::move(types)) {
        for (const auto& type : types_) {
            names_.push_back(type.first.c_str());
        }
    }

    // The feature level chosen by the test; tables and type info differ between levels 5, 6 and 7.
    int getFeatureLevel() const override { return level_; }
    std::vector<const char*> getNodeTypes() const override { return names_; }
    Node* createGpuNode(const std::string& type, ElementIdHashedString id,
                        vandor::GpuContext*) const override {
        return make(type, id, "gpu");
    }
    Node* createCpuNode(const std::string& type, ElementIdHashedString id, Brovik::ImgAlignment,
                        Oxel::Memory::MemAllocator*) const override {
        return make(type, id, "cpu");
    }
    bool hasGpu(const std::string& type) const override { return find(type).gpu; }
    bool hasCpu(const std::string& type) const override { return find(type).cpu; }
    // Each parameter is declared as an int message named "set_" plus the name, so "zeta" becomes
    // "set_zeta".
    void getParameters(const std::string& type, MessageDeclarationMap& out) const override {
        for (const auto& parameter : find(type).parameters) {
            out[parameter.first] = MessageDeclaration("set_" + parameter.first, MessageTypeInt);
        }
    }
    const char* getParameterDescription(const std::string&,
                                        const std::string& param) const override {
        return param == "alpha" ? "the first" : nullptr;
    }
    const char* getParameterDefault(const std::string& type,
                                    const std::string& param) const override {
        for (const auto& parameter : find(type).parameters) {
            if (parameter.first == param) {
                return parameter.second;
            }
        }
        return nullptr;
    }
    std::vector<std::string> getAllowedValues(const std::string&,
                                              const std::string&) const override {
        // Every parameter reports the same two allowed values.
        return {"1", "2"};
    }
    void getPortNames(const std::string& type, std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override {
        inNames = find(type).declaredIn;
        outNames = {"out"};
    }
    void getVersion(const std::string&, uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override {
        major = 2;
        minor = 1;
        patch = 0;
        build = 7;
    }
    std::vector<std::string> getDescription(const std::string&) const override {
        return {"a test type"};
    }
    bool canBeDisabled(const std::string& type) const override { return find(type).canDisable; }

private:
    // Uses at(), so a type name not in the map throws std::out_of_range rather than inserting a
    // default.
    const TestType& find(const std::string& type) const { return types_.at(type); }
    // Returns null for makesNothing types; otherwise builds a probe node with read ports named as
    // in builtIn, one "out" port, and the id's type and instance names.
    Node* make(const std::string& type, const ElementIdHashedString& id,
               const std::string& kind) const {
        if (find(type).makesNothing) {
            return nullptr;
        }
        ProbeNode::InPorts ins;
        for (const std::string& name : find(type).builtIn) {
            ins.emplace_back(name, DataAccessRead);
        }
        auto* node =
            new ProbeNode(id.getInstanceName(), unusedEvents, ins, {"out"}, id.getTypeName());
        // Tags the node with "cpu" or "gpu", so a test can ask which creator made it.
        node->answers["kind"] = Node::MsgResult(Node::Handled, "%s", kind.c_str());
        return node;
    }

    int level_;
    std::map<std::string, TestType> types_;
    std::vector<const char*> names_;
};

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override { kestrune_test::startLogCapture(); }

    void load(int level, std::map<std::string, TestType> types) {
        ASSERT_FALSE(plugins.loadPlugins(new TestPlugin(level, std::move(types))).isError());
    }
    ErrorValue create(const std::string& type, std::unique_ptr<Node>& node) {
        return factory.createNode(type, "n", Brovik::ImgAlignment(), nullptr, node);
    }
    ErrorValue createMeta(const std::string& type, std::unique_ptr<MetaNode>& node) {
        return factory.createMetaNode(type, "n", nullptr, Brovik::ImgAlignment(), nullptr, node);
    }

    PluginManager plugins;
    NodeFactory factory{&plugins};
};

// With the GPU switch on by default, a type with both implementations gets a GPU node, but the
// MetaNode still starts in CPU mode.
TEST_F(FactoryTest, GpuSwitchDecidesTheImplementations) {
    TestType both;
    both.gpu = true;
    TestType gpuOnly;
    gpuOnly.cpu = false;
    gpuOnly.gpu = true;
    gpuOnly.parameters = {{"p", "1"}};
    load(7, {{"Both", both}, {"GpuOnly", gpuOnly}});

    std::unique_ptr<MetaNode> meta;
    ASSERT_FALSE(createMeta("Both", meta).isError());
    EXPECT_NE(meta->getGpuNode(), nullptr);
    EXPECT_EQ(meta->getRenderMode(), MetaNode::RenderCpu);

    factory.setGpuEnabled(false);
    ASSERT_FALSE(createMeta("Both", meta).isError());
    EXPECT_NE(meta->getCpuNode(), nullptr);
    EXPECT_EQ(meta->getGpuNode(), nullptr);
    // With the GPU switch off, a GPU-only type has nothing to build, so creation fails and the out
    // pointer is reset to null.
    EXPECT_EQ(createMeta("GpuOnly", meta).getMsg(),
              "Plugin for node type 'GpuOnly' has neither a CPU nor a GPU implementation");
    EXPECT_EQ(meta, nullptr);

    std::unique_ptr<Node> node;
    // Plain creation of a GPU-only type reports no error but yields no node, and its parameter
    // declarations are still registered.
    EXPECT_FALSE(create("GpuOnly", node).isError());
    EXPECT_EQ(node, nullptr);
    ASSERT_NE(factory.findMessageDeclarations("GpuOnly"), nullptr);
    EXPECT_EQ(factory.findMessageDeclarations("GpuOnly")->count("p"), 1u);
}

TEST_F(FactoryTest, UnknownTypesAreRefused) {
    TestType empty;
    empty.makesNothing = true;
    load(7, {{"Known", TestType()}, {"Empty", empty}});
    std::unique_ptr<Node> node;
    // Lookup is case-sensitive: "known" finds no plug-in even though "Known" is loaded.
    EXPECT_EQ(create("Unknown", node).getMsg(), "No plugin for node type 'Unknown' found");
    std::unique_ptr<MetaNode> meta;
    EXPECT_EQ(createMeta("known", meta).getMsg(), "No plugin for node type 'known' found");
    EXPECT_EQ(factory.findMessageDeclarations("Unknown"), nullptr);
    // A type whose creator returns null gives a different error from a type with no plug-in.
    EXPECT_EQ(create("Empty", node).getMsg(), "Unknown node type 'Empty'");
    EXPECT_EQ(createMeta("Empty", meta).getMsg(), "Unknown node type 'Empty'");
}

TEST_F(FactoryTest, DeclarationTables) {
    TestType parameterised;
    parameterised.canDisable = true;
    parameterised.parameters = {{"zeta", "3"}, {"alpha", "1"}};
    load(6, {{"Level6", parameterised}});
    // A second plug-in at feature level 5 is loaded beside the level-6 one, so both tables can be
    // compared under one factory.
    ASSERT_FALSE(plugins.loadPlugins(new TestPlugin(5, {{"Level5", parameterised}})).isError());

    std::unique_ptr<Node> node;
    ASSERT_FALSE(create("Level6", node).isError());
    const MessageDeclarationMap* table = factory.findMessageDeclarations("Level6");
    ASSERT_NE(table, nullptr);
    // The table holds the plug-in's declaration, so "zeta" maps to "set_zeta", and the level-6
    // type that can be disabled gains a bool "disable" entry but no "rendermode".
    EXPECT_EQ(table->at("zeta").name, "set_zeta");
    EXPECT_EQ(table->at("disable").type, static_cast<uint32_t>(MessageTypeBool));
    EXPECT_EQ(table->count("rendermode"), 0u);

    std::unique_ptr<MetaNode> meta;
    ASSERT_FALSE(createMeta("Level5", meta).isError());
    table = factory.findMessageDeclarations("Level5");
    // The level-5 type created through createMetaNode gains a string "rendermode" entry and no
    // "disable", although it sets canDisable.
    EXPECT_EQ(table->count("disable"), 0u);
    EXPECT_EQ(table->at("rendermode").type, static_cast<uint32_t>(MessageTypeString));
}

TEST_F(FactoryTest, TypeInfoListsParametersInNameOrderThenTheImplicitOnes) {
    TestType source;
    source.canDisable = true;
    source.declaredIn = {};
    source.builtIn = {};
    source.parameters = {{"zeta", "3"}, {"alpha", "1"}};
    TestType plain;
    plain.parameters = {{"beta", nullptr}};
    load(7, {{"Source", source}});
    ASSERT_FALSE(plugins.loadPlugins(new TestPlugin(5, {{"Plain", plain}})).isError());

    const NodeTypeInfo info = factory.getNodeTypeInfo("Source");
    ASSERT_TRUE(info.valid);
    std::vector<std::string> names;
    std::vector<std::string> defaults;
    for (const ParameterInfo& parameter : info.parameters) {
        names.push_back(parameter.name);
        // A null default is shown as "(none)", so null and text defaults can be compared in one
        // list.
        defaults.push_back(parameter.defaultText != nullptr ? parameter.defaultText : "(none)");
    }
    // The plug-in lists zeta before alpha, but the info sorts parameters by name, then appends the
    // implicit "rendermode", "disable" and "mode" with defaults "cpu", "false" and "None".
    EXPECT_THAT(names, ElementsAre("alpha", "zeta", "rendermode", "disable", "mode"));
    EXPECT_THAT(defaults, ElementsAre("1", "3", "cpu", "false", "None"));
    EXPECT_EQ(info.parameters[0].description, "the first");
    EXPECT_THAT(info.parameters[0].allowedValues, ElementsAre("1", "2"));
    EXPECT_TRUE(info.canBeDisabled);
    EXPECT_THAT(info.description, ElementsAre("a test type"));
    EXPECT_EQ(info.version[0], 2u);
    EXPECT_EQ(info.version[3], 7u);

    const NodeTypeInfo lower = factory.getNodeTypeInfo("Plain");
    names.clear();
    for (const ParameterInfo& parameter : lower.parameters) {
        names.push_back(parameter.name);
    }
    // The level-5 type gets only "rendermode" appended, and its parameter shows no allowed values.
    EXPECT_THAT(names, ElementsAre("beta", "rendermode"));
    EXPECT_TRUE(lower.parameters[0].allowedValues.empty());
    EXPECT_FALSE(lower.canBeDisabled);

    EXPECT_FALSE(factory.getNodeTypeInfo("Nobody").valid);
}

TEST_F(FactoryTest, PortNamesAreRepairedToTheDeclaredOnes) {
    TestType raw;
    raw.declaredIn = {"raw"};
    TestType pair;
    pair.declaredIn = {"left", "right"};
    pair.builtIn = {"in0", "in1"};
    TestType broken;
    broken.declaredIn = {"left", "right"};
    broken.builtIn = {"in"};
    TestType brokenGpu;
    brokenGpu.gpu = true;
    brokenGpu.cpu = false;
    brokenGpu.declaredIn = {"raw"};
    brokenGpu.builtIn = {"texture"};
    load(7, {{"Raw", raw}, {"Pair", pair}, {"Broken", broken}, {"BrokenGpu", brokenGpu}});

    std::unique_ptr<Node> node;
    // Drains earlier log lines, so the check below sees what this creation logged.
    kestrune_test::takeLoggedTexts();
    ASSERT_FALSE(create("Raw", node).isError());
    EXPECT_EQ(node->getInPort("raw")->getName(), "raw");
    // The renamed port's id combines "Raw:n", made of the type and the instance name, with the new
    // port name.
    EXPECT_EQ(node->getInPort("raw")->id, ElementIdHashedString("Raw:n", "raw"));
    EXPECT_THAT(kestrune_test::takeLoggedTexts(),
                Contains("NodeFactory::fixNodePortNames: Renamed inport 'in' of node type 'Raw' "
                         "to 'raw'."));

    ASSERT_FALSE(create("Pair", node).isError());
    EXPECT_NE(node->getInPort("right"), nullptr);

    // Two declared names against one built port is an error naming the first declared port; the
    // node is still handed back.
    EXPECT_EQ(create("Broken", node).getMsg(),
              "CPU implementation:\n  - Error in implementation of node plugin 'Broken': in "
              "port name mismatch between plugin and node. Plugin returns 'left', node says 'In "
              "port with ID 'in0' not found'");
    EXPECT_NE(node, nullptr);

    std::unique_ptr<MetaNode> meta;
    // Unlike Raw, whose built port was "in", the built "texture" port is not renamed, and the
    // error is labelled as coming from the GPU implementation.
    EXPECT_THAT(createMeta("BrokenGpu", meta).getMsg(),
                HasSubstr("GPU implementation:\n  - Error in implementation of node plugin "
                          "'BrokenGpu': in port name mismatch"));
    EXPECT_EQ(meta, nullptr);
}

}  // namespace
