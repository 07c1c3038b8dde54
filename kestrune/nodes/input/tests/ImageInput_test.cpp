/*
 * Drives an ImageInputCpuNode through the messages an image handler sends for each frame, calls
 * process, and checks the image shown on the out port. The fixture creates the node through the
 * plug-in, so every test starts from the declared defaults. A frame sets width, height and planes
 * before the sample pointer. process throws when a value cannot be used, and the tests compare the
 * whole wrapped text of the throw.
 */
#include "nodes/input/ImageInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "nodes/input/ImageInputPlugin.h"

namespace {

using kestrune_test::thrownMessage;

const char* const kZero =
    "ImageInputCpuNode not parameterised correctly! At least one parameter is zero.";
const char* const kPlanes =
    "ImageInputCpuNode not parameterised correctly! Incorrect Number of color planes.";

class ImageInputTest : public ::testing::Test {
protected:
    // The node is cast down from Node so the tests can reach outPort and parameters directly.
    ImageInputTest()
        : node(dynamic_cast<ImageInputCpuNode*>(
              plugin.createCpuNode("ImageInput", ElementIdHashedString("ImageInput", "ImageInput"),
                                   Brovik::ImgAlignment(), nullptr))) {}

    Node::MsgResult send(const std::string& name, boost::any value) {
        return node->receiveMsg(NamedValue(name, std::move(value)));
    }
    // What the image handler sends for every frame.
    void frame(unsigned short* samples, int width, int height, int planes) {
        send("setWidth", width);
        send("setHeight", height);
        send("setColorPlanes", planes);
        send("setInputImage", samples);
    }
    std::string failure() {
        // thrownMessage runs the lambda and returns the text of what process throws on the out
        // port.
        return thrownMessage([&] { node->process(&node->outPort, nullptr); });
    }
    // The thrown text names the node, then repeats the cause.
    static std::string wrapped(const std::string& cause) {
        // For a cause X the expected text is "Processing failed in node
        // ElementID(ImageInput:ImageInput): X", a newline, "  - " and X again.
        return "Processing failed in node ElementID(ImageInput:ImageInput): " + cause + "\n  - " +
               cause;
    }

    ImageInputPlugin plugin;
    std::unique_ptr<ImageInputCpuNode> node;
};

TEST_F(ImageInputTest, SampleFlagTakesOnlyABool) {
    EXPECT_FALSE(boost::any_cast<bool>(plugin.getPluginParameter("sampleFlag")));
    // An int 1 is not a bool, so the value is ignored but no error is returned; the flag stays
    // false.
    EXPECT_FALSE(plugin.setPluginParameter("sampleFlag", 1).isError());
    EXPECT_FALSE(boost::any_cast<bool>(plugin.getPluginParameter("sampleFlag")));
    EXPECT_FALSE(plugin.setPluginParameter("sampleFlag", true).isError());
    EXPECT_TRUE(boost::any_cast<bool>(plugin.getPluginParameter("sampleFlag")));
    EXPECT_TRUE(plugin.getPluginParameter("other").empty());
}

TEST_F(ImageInputTest, ThreePlanesViewTheCallersBuffer) {
    // A frame 4 wide and 2 high with 3 planes takes 24 samples, numbered 0 to 23 by iota.
    std::vector<unsigned short> buffer(4 * 2 * 3);
    std::iota(buffer.begin(), buffer.end(), 0);
    frame(buffer.data(), 4, 2, 3);
    node->process(&node->outPort, nullptr);
    const NodePortOutImg::Image& image = node->outPort.image;
    ASSERT_EQ(image.colors(), 3);
    EXPECT_EQ(image.rows(), 2);
    EXPECT_EQ(image.cols(), 4);
    EXPECT_FALSE(node->outPort.dirty);
    for (int32_t k = 0; k < 3; ++k) {
        // Plane k starts 8 samples, one 4x2 plane, after plane k-1. The stride of 8 is four 16-bit
        // samples in bytes, so row(1)[3] is 4 + 3 samples into plane k, the value 8k + 7.
        EXPECT_EQ(image.planes()[k].data(), buffer.data() + 8 * k) << "plane " << k;
        EXPECT_EQ(image.planes()[k].stride(), 8u);
        EXPECT_EQ(image.planes()[k].row(1)[3], 8 * k + 7);
    }
    // The next frame in the same buffer is read in place.
    buffer[16] = 999;
    frame(buffer.data(), 4, 2, 3);
    node->process(&node->outPort, nullptr);
    EXPECT_EQ(node->outPort.image.planes()[2].row(0)[0], 999);
}

TEST_F(ImageInputTest, AChangedLayoutIsMappedAgain) {
    // 64 samples cover both the 4x2x3 frame (24) and the 8x4x1 frame (32).
    std::vector<unsigned short> buffer(64, 7);
    frame(buffer.data(), 4, 2, 3);
    node->process(&node->outPort, nullptr);
    // The same pointer with a new shape has to replace the old view's planes and dimensions.
    frame(buffer.data(), 8, 4, 1);
    node->process(&node->outPort, nullptr);
    EXPECT_EQ(node->outPort.image.colors(), 1);
    EXPECT_EQ(node->outPort.image.rows(), 4);
    EXPECT_EQ(node->outPort.image.cols(), 8);
}

TEST_F(ImageInputTest, UnusableParametersFailTheFrame) {
    std::vector<unsigned short> buffer(64);
    // A null buffer, or a zero or negative width or height, gives kZero. Plane counts of 2 and 0
    // give kPlanes, while 1 and 3 pass in the other tests.
    const struct {
        unsigned short* samples;
        int width, height, planes;
        const char* cause;
    } cases[] = {
        {nullptr, 4, 2, 1, kZero},         {buffer.data(), 0, 2, 1, kZero},
        {buffer.data(), 4, 0, 1, kZero},   {buffer.data(), -4, 2, 1, kZero},
        {buffer.data(), 4, -1, 1, kZero},  {buffer.data(), 4, 2, 2, kPlanes},
        {buffer.data(), 4, 2, 0, kPlanes},
    };
    for (const auto& c : cases) {
        // Each case gets a new node, because a null setInputImage keeps any stored pointer and the
        // null case would otherwise see the previous case's buffer.
        node.reset(dynamic_cast<ImageInputCpuNode*>(
            plugin.createCpuNode("ImageInput", ElementIdHashedString("ImageInput", "ImageInput"),
                                 Brovik::ImgAlignment(), nullptr)));
        frame(c.samples, c.width, c.height, c.planes);
        EXPECT_EQ(failure(), wrapped(c.cause)) << c.width << "x" << c.height << "x" << c.planes;
    }
}

TEST_F(ImageInputTest, MessagesMarkTheOutPortDirty) {
    std::vector<unsigned short> buffer(8);
    frame(buffer.data(), 4, 2, 1);
    node->process(&node->outPort, nullptr);
    // A processed frame leaves the port clean, so the dirty checks below start from false.
    ASSERT_FALSE(node->outPort.dirty);

    // A null pointer keeps the stored one and changes nothing.
    const Node::MsgResult null = send("setInputImage", static_cast<unsigned short*>(nullptr));
    EXPECT_EQ(null.returnType, Node::Handled);
    EXPECT_FALSE(null.outputsDirty);
    EXPECT_FALSE(node->outPort.dirty);
    node->process(&node->outPort, nullptr);
    EXPECT_EQ(node->outPort.image.planes()[0].data(), buffer.data());

    // An equal width is still a change.
    const Node::MsgResult width = send("setWidth", 4);
    EXPECT_EQ(width.returnType, Node::Handled);
    EXPECT_TRUE(width.outputsDirty);
    EXPECT_TRUE(node->outPort.dirty);
}

TEST_F(ImageInputTest, OtherMessagesGoToTheRootBase) {
    const Node::MsgResult wrongType = send("setWidth", 4.0);
    EXPECT_EQ(wrongType.returnType, Node::Failed);
    // rfind with position 0 is a prefix test, because the text goes on past the opening
    // parenthesis.
    EXPECT_EQ(wrongType.getMsg().rfind("ElementID(ImageInput:ImageInput): invalid data type double "
                                       "in message 'setWidth' (",
                                       0),
              0u)
        << wrongType.getMsg();
    // "mode" is not declared by this node, yet it is answered as Handled, while an undeclared
    // "setDepth" gives UnknownMessage with the node's id in the text.
    EXPECT_EQ(send("mode", std::string("Playback")).returnType, Node::Handled);
    const Node::MsgResult unknown = send("setDepth", 4);
    EXPECT_EQ(unknown.returnType, Node::UnknownMessage);
    EXPECT_EQ(unknown.getMsg(),
              "ElementID(ImageInput:ImageInput): unknown message type 'setDepth'");
}

}  // namespace
