/*
 * Tests the image root node base through SourceNode: how the mode message maps to modes, port
 * lookups on a node with no inputs, and how init attaches an ImageMetaData record to each out port
 * that an InputManager binds to an input of this node. record fetches that record from a port's
 * metadata.
 */
#include "framework/NodeImgProcRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ImageMetaData.h"
#include "framework/InputManager.h"
#include "framework/PerformanceSensor.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixtureNodes.h"
#include "core/tests/ThrownMessage.h"

namespace {

using kestrune_test::SourceNode;
using ::testing::HasSubstr;

class RootTest : public ::testing::Test {
protected:
    void SetUp() override { kestrune_test::startLogCapture(); }

    Node::MsgResult mode(const char* text) {
        return source.receiveMsg(NamedValue("mode", std::string(text)));
    }
    boost::shared_ptr<ImageMetaData> record(NodePortOut& port) {
        return port.metaData.find("ImageMetaData").sharedValue<ImageMetaData>();
    }

    SourceNode source{ElementIdHashedString("Source", "camera"), Brovik::ImgAlignment(), nullptr};
};

TEST_F(RootTest, ModeMapping) {
    EXPECT_EQ(source.mode, RootNode::ModeNone);
    // A new node starts in ModeNone with modeChanged set.
    EXPECT_TRUE(source.modeChanged);
    // Playback, Record, LiveView and None map to 1, 2, 3 and 0. Repeating the current mode or
    // sending Stop keeps the mode and reports no change, so modeChanged and outputsDirty are true
    // only when the mode moves.
    const struct {
        const char* text;
        uint32_t mode;
        bool changed;
    } cases[] = {
        {"Playback", 1, true}, {"Playback", 1, false}, {"Stop", 1, false}, {"Record", 2, true},
        {"LiveView", 3, true}, {"None", 0, true},      {"Stop", 0, false},
    };
    for (const auto& c : cases) {
        const Node::MsgResult answer = mode(c.text);
        EXPECT_EQ(answer.returnType, Node::Handled) << c.text;
        EXPECT_EQ(source.mode, c.mode) << c.text;
        EXPECT_EQ(source.modeChanged, c.changed) << c.text;
        EXPECT_EQ(answer.outputsDirty, c.changed) << c.text;
    }
}

TEST_F(RootTest, InvalidModesChangeNothing) {
    ASSERT_EQ(mode("Record").returnType, Node::Handled);
    // Matching is exact and case-sensitive; each rejected text is echoed in the error, and the
    // previous mode, Record, stays.
    for (const char* text : {"playback", "", "Playback ", "%s"}) {
        const Node::MsgResult answer = mode(text);
        EXPECT_EQ(answer.returnType, Node::Failed);
        EXPECT_EQ(answer.getMsg(), std::string("Invalid mode '") + text + "'");
        EXPECT_FALSE(answer.outputsDirty);
        EXPECT_EQ(source.mode, RootNode::ModeRecord);
    }
    // An int payload is rejected as the wrong type.
    const Node::MsgResult notText = source.receiveMsg(NamedValue("mode", 1));
    EXPECT_EQ(notText.returnType, Node::Failed);
    EXPECT_THAT(notText.getMsg(), HasSubstr("invalid data type int in message 'mode'"));
}

TEST_F(RootTest, PortsOfASource) {
    EXPECT_TRUE(source.getInternalEdges().empty());
    EXPECT_EQ(source.getOutPort("out"), &source.outPort);
    EXPECT_EQ(kestrune_test::thrownMessage([&] { source.getOutPort("out1"); }),
              "Out port with ID 'out1' not found");
    for (const char* name : {"in", "out", ""}) {
        // Any name, even an empty one, gets the same no-input-ports error.
        EXPECT_EQ(kestrune_test::thrownMessage([&] { source.getInPort(name); }),
                  "root nodes do not have input ports");
    }
    // Only the out port failure is logged.
    EXPECT_EQ(kestrune_test::takeLoggedLines().size(), 1u);

    source.outPort.dirty = false;
    source.setDirty();
    EXPECT_TRUE(source.outPort.dirty);
    // Reparenting to nullptr clears the owner.
    source.reparentPorts(nullptr);
    EXPECT_EQ(source.outPort.owner, nullptr);
}

TEST_F(RootTest, InitAttachesARecordPerBoundInput) {
    source.outPorts.push_back(std::make_unique<NodePortOutImg>(&source, "out1"));
    PerformanceMonitor monitor;
    InputManager inputs(&monitor);
    // Bindings map input names to out port names: right to out1 and left to out.
    inputs.addInput(source.getId(), "right", "out1");
    inputs.addInput(source.getId(), "left", "out");
    source.inputManager = &inputs;

    source.process(nullptr, nullptr);
    // Two process runs still leave one record per port.
    source.process(nullptr, nullptr);
    const struct {
        NodePortOut& port;
        const char* input;
    } cases[] = {{*source.outPorts[0], "left"}, {*source.outPorts[1], "right"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.port.metaData.count("ImageMetaData"), 1);
        const boost::shared_ptr<ImageMetaData> attached = record(c.port);
        ASSERT_TRUE(attached);
        EXPECT_EQ(attached->sourceNodeType, "Source");
        EXPECT_EQ(attached->sourceNodeName, "camera");
        // Each record carries the node's type and instance name, the port it is attached to and
        // the input bound to that port.
        EXPECT_EQ(attached->sourcePortName, c.port.getName());
        EXPECT_EQ(attached->inputName, c.input);
    }
}

TEST_F(RootTest, InitWithoutBindingsAttachesNothing) {
    // Without an input manager, init attaches nothing.
    source.init();
    EXPECT_EQ(source.outPort.metaData.count("ImageMetaData"), 0);

    PerformanceMonitor monitor;
    InputManager inputs(&monitor);
    inputs.addInput(ElementIdHashedString("Source", "other"), "left", "out");
    source.inputManager = &inputs;
    // Bindings that belong to another root are ignored.
    source.init();
    EXPECT_EQ(source.outPort.metaData.count("ImageMetaData"), 0);

    inputs.addInput(source.getId(), "left", "missing");
    // A binding to an out port this node does not have makes init throw.
    EXPECT_THROW(source.init(), ErrorValue);
}

}  // namespace
