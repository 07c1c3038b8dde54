/*
 * Tests the CPU printer-lights node through a harness. Points turn into integer offsets, in steps
 * of 800 per point or 65535 per light, rounded half to even and clamped. The offsets are added to
 * the first three planes and clamped to 0..65535. The node publishes its points at the first
 * frame, even if that frame then fails, and rejected messages leave its state unchanged.
 */
#include "nodes/look/PrinterLightsCpuNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "nodes/look/tests/support/LookTestSupport.h"

namespace {

using kestrune_test::flatImage;
using kestrune_test::Image;
using kestrune_test::patternImage;
using kestrune_test::sameSamples;
using look_test::LookHarness;

// The dynamic_cast of a reference throws if the harness made some other node type, which fails the
// test instead of reading a wrong object.
PrinterLightsCpuNode& printerLights(LookHarness& h) {
    return dynamic_cast<PrinterLightsCpuNode&>(*h.node);
}

// In points scaling each point is 800 codes, so 0.5 gives 400. In lights scaling each light is
// 65535 codes, so 0.5 gives 32767.5, which rounds to the even 32768. 40000 clamps to 65535.
TEST(PrinterLightsCpuNode, OffsetsFromPointsAndScaling) {
    const struct {
        const char* name;
        const char* scaling;  // null: the scaling the node starts with
        std::vector<double> points;
        std::array<int32_t, 3> offsets;
    } cases[] = {
        {"points", "PrinterPoints", {0.5, 0.0, -0.25}, {{400, 0, -200}}},
        {"lights from the start", nullptr, {0.5, 1.0, -1.0}, {{32768, 65535, -65535}}},
        {"one point", "PrinterPoints", {1.0, 1.0, 1.0}, {{800, 800, 800}}},
        {"limited", "PrinterLights", {40000.0, -2.0, 0.0}, {{65535, -65535, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookHarness h("PrinterLights");
        if (c.scaling != nullptr) {
            static_cast<void>(h.send("scaling", std::string(c.scaling)));
        }
        static_cast<void>(h.send("setPrinterPointsRed", c.points[0]));
        static_cast<void>(h.send("setPrinterPointsGreen", c.points[1]));
        static_cast<void>(h.send("setPrinterPointsBlue", c.points[2]));
        printerLights(h).updateOffsets();
        EXPECT_EQ(printerLights(h).offsets, c.offsets);
        // Computing the offsets clears the changed flag.
        EXPECT_FALSE(printerLights(h).valuesChanged);
    }
}

TEST(PrinterLightsNodeBase, OffsetsRoundTiesToEven) {
    const struct {
        double point;
        int32_t offset;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-0.5, 0}, {-2.5, -2}, {65535.5, 65535}, {-1e300, -65535}};
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterLightsNodeBase::offsetFor(c.point, 1.0), c.offset) << c.point;
    }
}

TEST(PrinterLightsCpuNode, AddsAndClampsOnThreePlanes) {
    LookHarness h("PrinterLights");
    static_cast<void>(h.send("setThreadingModel", std::string("default")));
    static_cast<void>(h.send("scaling", std::string("PrinterPoints")));
    static_cast<void>(h.send("setPrinterPointsTriplet", std::string("0.5 0 -0.25")));
    // On a 4-plane input, plane 0 gets 65400 + 400 and clamps to 65535, plane 1 stays 7, plane 2
    // gets 100 - 200 and clamps to 0, and plane 3 is not touched.
    const Image output = h.run(flatImage(2, 3, {65400, 7, 100, 1234}), true);
    EXPECT_EQ(output.color(0).row(1)[2], 65535);
    EXPECT_EQ(output.color(1).row(1)[2], 7);
    EXPECT_EQ(output.color(2).row(1)[2], 0);
    EXPECT_EQ(output.color(3).row(1)[2], 1234);
    // A 2-plane image keeps two planes, and only the ones present are offset: 1000 + 400 and 1000
    // + 0.
    const Image small = h.run(flatImage(2, 2, {1000, 1000}));
    EXPECT_EQ(small.colors(), 2);
    EXPECT_EQ(small.color(0).row(0)[0], 1400);
    EXPECT_EQ(small.color(1).row(0)[0], 1000);
}

TEST(PrinterLightsCpuNode, PublishesItsPointsAtTheFirstFrame) {
    LookHarness h("PrinterLights");
    static_cast<void>(h.send("setPrinterPointsTriplet", std::string("0.5 0 -0.25")));
    const Image input = patternImage(3, 5, 5);
    // No threading model yet: the frame fails, after the points went out.
    EXPECT_EQ(kestrune_test::thrownMessage([&] {
                  // The threading-model error comes directly after the node's prefix, so it is the
                  // first reason listed.
                  static_cast<void>(h.run(input));
              }).find("setThreadingModel failed"),
              std::string("Processing failed in node ElementID(PrinterLights:n)\n  - ").size());
    static_cast<void>(h.send("setThreadingModel", std::string("default")));
    static_cast<void>(h.run(input));
    // Two frames, one of them failed, still publish the points only once.
    const std::vector<boost::any> sent = h.recorded("setPrinterPointsTriplet");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(boost::any_cast<std::string>(sent[0]), "0.5 0 -0.25");
}

TEST(PrinterLightsCpuNode, MessageAnswers) {
    LookHarness h("PrinterLights");
    const struct {
        NamedValue message;
        Node::MsgReturnType type;
        const char* text;
    } cases[] = {
        {NamedValue("sourceMode", std::string("Header ")), Node::Failed,
         "ElementID(PrinterLights:n): cannot process message: Unknown source mode: 'Header '"},
        {NamedValue("scaling", std::string("Points")), Node::Failed,
         "ElementID(PrinterLights:n): cannot process message: Unknown scaling: 'Points'"},
        {NamedValue("setPrinterPointsGreen", 1), Node::Failed, nullptr},
        {NamedValue("setPrinterPointsRed", std::nan("")), Node::Failed, nullptr},
        {NamedValue("setPrinterPointsTriplet", std::string("1 2")), Node::Failed, nullptr},
        {NamedValue("setPrinterPointsTriplet", std::string("1 inf 2")), Node::Failed, nullptr},
        {NamedValue("setPrinterPointsRed", 0.0), Node::Handled, ""},
        {NamedValue("setThreadingModel", std::string("fibres")), Node::Failed, nullptr},
        {NamedValue("printerPoints", 1.0), Node::UnknownMessage,
         "ElementID(PrinterLights:n): unknown message type 'printerPoints'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.name);
        // No answer, whether handled, failed or unknown, marks the outputs dirty. An integer where
        // a double is expected, a NaN, a triplet with two numbers or an infinite value are all
        // refused.
        const Node::MsgResult answer = h.node->receiveMsg(c.message);
        EXPECT_EQ(answer.returnType, c.type);
        EXPECT_FALSE(answer.outputsDirty);
        if (c.text != nullptr) {
            EXPECT_EQ(answer.getMsg(), c.text);
        }
    }
    // After the refused messages and a red point of 0.0 equal to the one held, the node is
    // unchanged: not flagged, all points 0, and still in lights scaling.
    EXPECT_FALSE(printerLights(h).valuesChanged);
    EXPECT_EQ(printerLights(h).printerPoints, (std::array<double, 3>{{0.0, 0.0, 0.0}}));
    EXPECT_EQ(printerLights(h).scaling, PrinterLightsNodeBase::ScalingPrinterLights);
    // "Header" is kept but changes nothing in the output.
    EXPECT_EQ(h.send("sourceMode", std::string("Header")).returnType, Node::Handled);
    static_cast<void>(h.send("setThreadingModel", std::string("default")));
    const Image input = patternImage(3, 4, 4);
    // With all points 0 the output matches the input sample for sample.
    EXPECT_TRUE(sameSamples(h.run(input), input));
}

}  // namespace
