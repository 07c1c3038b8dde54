/*
 * Tests the GPU processing node bases: the ports each arity exposes, how failed port lookups are
 * logged and thrown, and, on a live context from GpuTest, how a one-input node draws into its
 * output texture. The fixture uploads a 5 by 3 texture with 3 planes into a source port and
 * connects GainGpuNode to it. outPixels maps the output back to memory and scaled computes the
 * expected result on the CPU, so each draw can be compared sample by sample.
 */
#include "framework/NodeGpuProc.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "framework/GpuTextureTransfer.h"
#include "framework/NodeGpuProcDyadic.h"
#include "framework/NodeGpuProcKadic.h"
#include "framework/NodeGpuProcRoot.h"
#include "framework/NodePortImg.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixtureGpuNodes.h"
#include "framework/tests/support/GpuTest.h"
#include "framework/tests/support/PortHostNode.h"

namespace {

using kestrune_test::GainGpuNode;
using kestrune_test::GpuTest;
using kestrune_test::PortHostNode;
using kestrune_test::takeLoggedLines;
using kestrune_test::takeLoggedTexts;
using kestrune_test::thrownMessage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Test double whose internal edges are every path that ports() yields and whose compute does
// nothing, so only the base class's port setup is checked.
class KadicGpuNode : public NodeGpuProcKadic {
public:
    using NodeGpuProcKadic::NodeGpuProcKadic;
    std::vector<NodeConnection> getInternalEdges() override { return ports().everyPath(); }

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {}
};

// Root test double that always wants to run and draws nothing.
class RootGpuNode : public NodeGpuProcRoot {
public:
    using NodeGpuProcRoot::NodeGpuProcRoot;
    void inputManagerAttached() override {}
    bool wantsRun() override { return true; }

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {}
};

// Returns the input port names followed by the output port names.
std::vector<std::string> portNames(const NodeGpuProc& node) {
    std::vector<std::string> in;
    std::vector<std::string> out;
    node.getPortNames(in, out);
    in.insert(in.end(), out.begin(), out.end());
    return in;
}

TEST(NodeGpuProcPortsTest, PortsByArity) {
    // Zero inputs give only out, one input is named in, and several inputs are numbered from in0.
    const struct {
        int32_t inPorts;
        std::vector<std::string> names;
    } cases[] = {{0, {"out"}}, {1, {"in", "out"}}, {3, {"in0", "in1", "in2", "out"}}};
    for (const auto& c : cases) {
        KadicGpuNode node(c.inPorts, 4, ElementIdHashedString("Kadic", "k"), nullptr);
        EXPECT_EQ(portNames(node), c.names) << c.inPorts;
        EXPECT_EQ(node.getOutPort("out")->getDataType().name(), "Texture");
    }
    NodeGpuProcDyadic* dyadic = nullptr;
    struct Dyadic : NodeGpuProcDyadic {
        using NodeGpuProcDyadic::NodeGpuProcDyadic;
        void compute(NodePortOut*, const NodeProcessInfo*) override {}
    } twoInputs(ElementIdHashedString("Dyadic", "d"), nullptr);
    dyadic = &twoInputs;
    EXPECT_EQ(portNames(*dyadic), (std::vector<std::string>{"in0", "in1", "out"}));
    // There is one internal edge per input, and the second starts at inPort1.
    ASSERT_EQ(dyadic->getInternalEdges().size(), 2u);
    EXPECT_EQ(dyadic->getInternalEdges()[1].first, dyadic->inPort1.getId());

    RootGpuNode root(ElementIdHashedString("Root", "r"), nullptr);
    EXPECT_EQ(portNames(root), (std::vector<std::string>{"out"}));
    // A root has no input ports, so even asking for one named out throws.
    EXPECT_EQ(thrownMessage([&] { root.getInPort("out"); }), "root nodes do not have input ports");
    EXPECT_EQ(root.receiveMsg(NamedValue("mode", std::string("Playback"))).returnType,
              Node::Handled);
    // RootGpuNode does not override receiveMsg, so the mode message is handled by its base and
    // sets the mode field.
    EXPECT_EQ(root.mode, RootNode::ModePlayback);
}

TEST(NodeGpuProcPortsTest, LookUpFailuresAreLoggedAndThrown) {
    kestrune_test::startLogCapture();
    GainGpuNode node(ElementIdHashedString("Gain", "g"), nullptr);
    // Only the out port message names the node; both lookups are also logged as errors, in the
    // same order.
    EXPECT_EQ(thrownMessage([&] { node.getOutPort("output"); }),
              "Out port with ID 'output' not found in node ElementID(Gain:g)");
    EXPECT_EQ(thrownMessage([&] { node.getInPort("in0"); }), "In port with ID 'in0' not found");
    EXPECT_THAT(takeLoggedLines(),
                ElementsAre(HasSubstr(" ERR: ElementID(Gain:g)::Out port with ID 'output'"),
                            HasSubstr(" ERR: ElementID(Gain:g)::In port with ID 'in0'")));
    // Texture and image ports do not connect.
    PortHostNode host(ElementIdHashedString("Host", "h"));
    NodePortInImg image(&host, "in");
    EXPECT_EQ(thrownMessage([&] { image.connect(&node.outPort); }),
              "Image input port cannot be connected with Texture output port");
    // The failed connection leaves the image port unconnected.
    EXPECT_FALSE(image.connectedPort);
}

class NodeGpuProcTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        kestrune_test::startLogCapture();
        host.answer("out", &source);
        ASSERT_FALSE(source.texture
                         .createWithPlanes(5, 3, 3, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST,
                                           GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                         .isError());
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Samples rise by 37 from 1000, so the last of the 45 is 1000 + 37 * 44 = 2628, and
            // even three times that fits in 16 bits.
            pixels[i] = static_cast<uint16_t>(1000 + 37 * i);
        }
        ASSERT_FALSE(source.texture.upload(pixels.data()).isError());
        gain.inPort.connect(&source);
        gain.inPort.newData = true;
        // Drops what setup logged, so each test sees only its own lines.
        takeLoggedTexts();
    }

    std::vector<uint16_t> outPixels() {
        vandor::Texture& out = gain.outPort.texture;
        void* mapped = nullptr;
        EXPECT_FALSE(vandor::mapMemory(out, &mapped, vandor::PixelBufferRead).isError());
        const auto* begin = static_cast<const uint16_t*>(mapped);
        // The output holds 16-bit samples, so half the byte size is the sample count.
        std::vector<uint16_t> read(begin, begin + out.getByteSize() / 2);
        EXPECT_FALSE(vandor::unmapMemory(out, vandor::PixelBufferRead).isError());
        return read;
    }

    std::vector<uint16_t> scaled(double factor) const {
        std::vector<uint16_t> expected(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Rounds to nearest: 1037 * 2.0 + 0.5 truncates to 2074.
            expected[i] = static_cast<uint16_t>(pixels[i] * factor + 0.5);
        }
        return expected;
    }

    PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutTexture source{&host, &context, "out"};
    std::vector<uint16_t> pixels = std::vector<uint16_t>(5 * 3 * 3);
    GainGpuNode gain{ElementIdHashedString("Gain", "g"), &context};
};

TEST_F(NodeGpuProcTest, TheBaseRunsInitOnceAndTheTwinOnlyDraws) {
    ASSERT_EQ(gain.receiveMsg(NamedValue("gain", 2.0)).outputsDirty, true);
    gain.process(&gain.outPort, nullptr);
    gain.process(&gain.outPort, nullptr);
    // Two process calls log Initializing only once, because the base calls init only on first use,
    // while processCount shows that both draws ran.
    EXPECT_THAT(takeLoggedTexts(), ElementsAre("ElementID(Gain:g)::Initializing"));
    EXPECT_EQ(gain.processCount, 2);
    EXPECT_FALSE(gain.outPort.dirty);
    EXPECT_EQ(outPixels(), scaled(2.0));
    // Kept to show that redrawing at the same size reuses the same texture.
    const uint32_t made = gain.outPort.texture.getId();

    // A new value dirties the output; the same value does not.
    EXPECT_FALSE(gain.receiveMsg(NamedValue("gain", 2.0)).outputsDirty);
    EXPECT_TRUE(gain.receiveMsg(NamedValue("gain", 3.0)).outputsDirty);
    EXPECT_TRUE(gain.outPort.dirty);
    gain.process(&gain.outPort, nullptr);
    EXPECT_EQ(outPixels(), scaled(3.0));
    EXPECT_EQ(gain.outPort.texture.getId(), made);

    // init itself does its work every time it is called.
    gain.init();
    EXPECT_THAT(takeLoggedTexts(), ElementsAre("ElementID(Gain:g)::Initializing"));
}

TEST_F(NodeGpuProcTest, OutputIsReplacedWhenTheInputSizeChanges) {
    gain.process(&gain.outPort, nullptr);
    // A copy of the output texture, playing a consumer that still holds the first result.
    vandor::Texture kept = gain.outPort.texture;
    vandor::Texture larger(&context);
    ASSERT_FALSE(larger
                     .createWithPlanes(6, 4, 3, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_NEAREST,
                                       GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                     .isError());
    // Swapping in a 6 by 4 source makes the next draw size the output to match.
    source.setTexture(larger);
    gain.process(&gain.outPort, nullptr);
    EXPECT_EQ(gain.outPort.texture.getWidth(), 6);
    EXPECT_EQ(gain.outPort.texture.getHeight(), 4);
    // A consumer holding the old output still has it whole.
    EXPECT_NE(gain.outPort.texture.getId(), kept.getId());
    EXPECT_TRUE(kept.isValid());
    EXPECT_EQ(kept.getWidth(), 5);
}

// Disabling switches the input to DataAccessPropagate, and processing then hands the source
// texture and its metadata to the output without drawing. freeData returns false, and the shared
// texture stays valid.
TEST_F(NodeGpuProcTest, DisabledNodeSharesItsInputTexture) {
    source.metaData.set(new MetaDatum("key", 1));
    const Node::MsgResult answer = gain.receiveMsg(NamedValue("disable", true));
    EXPECT_TRUE(answer.policyChanged);
    EXPECT_EQ(gain.inPort.dataAccessPolicy, DataAccessPropagate);
    gain.process(&gain.outPort, nullptr);
    EXPECT_EQ(gain.processCount, 0);
    EXPECT_EQ(gain.outPort.texture.getId(), source.texture.getId());
    EXPECT_FALSE(gain.outPort.dirty);
    EXPECT_EQ(gain.outPort.metaData.count("key"), 1);
    EXPECT_FALSE(gain.outPort.freeData());
    EXPECT_TRUE(gain.outPort.texture.isValid());

    // The disabled check runs first: while disabled is true the policy mismatch is reported, and
    // once it is false that message takes over even though the policy is still wrong.
    gain.inPort.dataAccessPolicy = DataAccessRead;
    EXPECT_EQ(thrownMessage([&] { gain.processIfDisabled(); }),
              "NodeGpuProcMonadic::processIfDisabled() internal error: in port data access "
              "policy is 0 != DataAccessPropagate");
    gain.disabled = false;
    EXPECT_EQ(thrownMessage([&] { gain.processIfDisabled(); }),
              "NodeGpuProcMonadic: internal error: processIfDisabled() called but node is not "
              "disabled.");
}

TEST_F(NodeGpuProcTest, AFailedDrawLeavesTheOutputDirty) {
    // With no connected input the draw throws, and the output is left dirty instead of being
    // marked up to date.
    gain.inPort.connectedPort = nullptr;
    EXPECT_THROW(gain.process(&gain.outPort, nullptr), ErrorValue);
    EXPECT_TRUE(gain.outPort.dirty);
}

}  // namespace
