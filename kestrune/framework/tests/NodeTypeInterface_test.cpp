/*
 * Tests that NodeTypeInterface reports a node type's declarations and builds its nodes. The
 * declarations checked are the type name, CPU and GPU availability, whether the node can be
 * disabled, parameters with their reported defaults and allowed values, port names, version and
 * description. The local types add cases the shared fixture nodes lack: a gain node that registers
 * a parallel processor and so gains the threading messages, and one whose declared defaults differ
 * from its starting values. GPU tests pass an instance of the GPU context and check that it
 * reaches the created node and its out port's texture.
 */
#include "framework/NodeTypeInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/ParallelProcessor.h"
#include "framework/ThreadingModel.h"
#include "framework/GpuContext.h"
#include "framework/tests/support/FixtureGpuNodes.h"
#include "framework/tests/support/FixtureNodes.h"

namespace {

using kestrune_test::GainNode;
using kestrune_test::SourceNode;
using kestrune_test::SumNode;

// A processor whose every index succeeds at once; it exists only to be registered by ThreadedGain.
class Idle : public GenericParallelProcessor {
public:
    ErrorValue runThread(int32_t) override { return ErrorValue(); }
};

class ThreadedGain : public GainNode {
public:
    static constexpr const char* kType = "ThreadedGain";
    ThreadedGain(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                 Oxel::Memory::MemAllocator* allocator)
        : GainNode(id, alignment, allocator) {
        // Members are built before the constructor body runs, so `processor` is already
        // constructed when it is registered here.
        useParallelProcessor(processor);
    }
    Idle processor;
};

// A node that starts two parameters at one value and reports another default
// for one of them and none for the other.
class GainWithReportedDefaults : public GainNode {
public:
    static constexpr const char* kType = "GainWithReportedDefaults";
    using GainNode::GainNode;
    // The parameter starts at "0" but reports "16" as its default.
    NodeParameter<int> offset{parameters, "offset", ParameterDefault("0", std::string("16"))};
    // A nullopt reported default makes getParameterDefault return nullptr, while the parameter is
    // still declared with its type.
    NodeParameter<int> level{parameters, "level", ParameterDefault("0", std::nullopt)};
};

TEST(NodeTypeInterfaceTest, ReportsTheDeclaredDefaultsNotTheStartingValues) {
    const NodeTypeInterface<GainWithReportedDefaults> type;
    EXPECT_STREQ(type.getParameterDefault("gain"), "1.0");
    EXPECT_STREQ(type.getParameterDefault("offset"), "16");
    EXPECT_EQ(type.getParameterDefault("level"), nullptr);
    MessageDeclarationMap declarations;
    type.getParameters(declarations);
    EXPECT_EQ(declarations["level"].type, MessageTypeInt);
    const std::unique_ptr<Node> node(
        type.createCpuNode(ElementIdHashedString("Gain", "g"), Brovik::ImgAlignment(), nullptr));
    // The created node holds the starting value 0, not the reported default 16.
    EXPECT_EQ(static_cast<GainWithReportedDefaults&>(*node).offset, 0);
}

TEST(NodeTypeInterfaceTest, AnswersFromTheNodeTypesDeclarations) {
    // This interface is given its name, a four-part version and a description, which it returns
    // unchanged below.
    const NodeTypeInterface<SourceNode> source(SourceNode::kType, {1, 2, 3, 4}, {"A source."});
    EXPECT_EQ(source.getNodeType(), "Source");
    EXPECT_TRUE(source.hasCpu());
    EXPECT_FALSE(source.hasGpu());
    // Sources cannot be disabled, unlike the gain type checked further down.
    EXPECT_FALSE(source.canBeDisabled());
    MessageDeclarationMap declarations;
    source.getParameters(declarations);
    ASSERT_EQ(declarations.size(), 3u);
    EXPECT_EQ(declarations["columns"].type, MessageTypeInt);
    EXPECT_STREQ(source.getParameterDefault("value"), "0");
    std::vector<std::string> in, out;
    source.getPortNames(in, out);
    EXPECT_TRUE(in.empty());
    EXPECT_EQ(out, (std::vector<std::string>{"out"}));
    // getVersion fills its four out arguments in order, so the array is compared against the
    // version given at construction.
    uint32_t version[4] = {};
    source.getVersion(version[0], version[1], version[2], version[3]);
    EXPECT_EQ(std::vector<uint32_t>(version, version + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(source.getDescription(), (std::vector<std::string>{"A source."}));

    const NodeTypeInterface<SumNode> sum;
    // The vectors are emptied so the sum node's port names are compared alone, without the
    // source's.
    in.clear();
    out.clear();
    sum.getPortNames(in, out);
    EXPECT_EQ(in, (std::vector<std::string>{"in0", "in1"}));
    EXPECT_EQ(out, (std::vector<std::string>{"out"}));

    const NodeTypeInterface<GainNode> gain;
    EXPECT_TRUE(gain.canBeDisabled());
    const std::unique_ptr<Node> node(
        gain.createCpuNode(ElementIdHashedString("Gain", "g"), Brovik::ImgAlignment(), nullptr));
    // createCpuNode must build the interface's node type, checked by the dynamic_cast.
    ASSERT_NE(dynamic_cast<GainNode*>(node.get()), nullptr);
}

TEST(NodeTypeInterfaceTest, AThreadedTypeDeclaresTheThreadingMessages) {
    const NodeTypeInterface<ThreadedGain> threaded;
    MessageDeclarationMap declarations;
    threaded.getParameters(declarations);
    // Registering a processor adds three threading messages; the count of four includes the gain
    // node's own parameter as well.
    EXPECT_EQ(declarations.size(), 4u);
    EXPECT_EQ(declarations["setNumCpuThreads"].type, MessageTypeInt);
    EXPECT_STREQ(threaded.getParameterDefault("setNumCpuThreads"), "1");
    EXPECT_STREQ(threaded.getParameterDefault("setThreadingModel"), "default");
    EXPECT_STREQ(threaded.getParameterDefault("setThreadingGroupId"), "default");
    // Only the threading-model message has a list of allowed values; both an ordinary parameter
    // and an unknown name give an empty list.
    EXPECT_EQ(threaded.getAllowedValues("setThreadingModel"), getThreadingModelNames());
    EXPECT_TRUE(threaded.getAllowedValues("gain").empty());
    EXPECT_TRUE(threaded.getAllowedValues("missing").empty());
}

// With a GPU node type as the second template argument, hasGpu is true and createGpuNode builds
// that type.
TEST(NodeTypeInterfaceTest, ATypeWithAGpuTwinCreatesIt) {
    const NodeTypeInterface<GainNode, kestrune_test::GainGpuNode> gain;
    EXPECT_TRUE(gain.hasGpu());
    vandor::GpuContext context("none");
    std::unique_ptr<Node> node(gain.createGpuNode(ElementIdHashedString("Gain", "g"), &context));
    auto* twin = dynamic_cast<kestrune_test::GainGpuNode*>(node.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->context, &context);
    // The context given to createGpuNode must reach both the node and the texture of its out port.
    EXPECT_EQ(twin->outPort.texture.context, &context);
    // Without a GPU type, createGpuNode returns nullptr rather than failing.
    EXPECT_EQ(
        NodeTypeInterface<GainNode>().createGpuNode(ElementIdHashedString("Gain", "g"), &context),
        nullptr);
}

}  // namespace
