/*
 * Tests createRenderOutput, which wraps an output port as a RenderOutput carrying the port's node
 * id, port name, type and metadata. Image ports give a payload that shares the port's sample
 * planes, value ports give a payload copied from the port's value, and a port of any other kind
 * gives null. RenderOutputSet holds such outputs, null ones included, with a frame's number,
 * result and timings, and RenderOutputSignal hands one set to each connected receiver.
 */
#include "graph/RenderOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/NodePortImg.h"
#include "framework/NodePortValue.h"
#include "graph/tests/support/ProbeNode.h"

namespace {

// Allocator for the test image planes.
const Oxel::Memory::StandardMemAllocator heap;

// A port of a kind that has no render output.
class HistogramPort : public NodePortOut {
public:
    // A Value port of the Histogram kind, which createRenderOutput turns into null.
    HistogramPort()
        : NodePortOut(nullptr, "histogram", DataType(DataType::Value, DataType::Histogram)) {}
    bool freeData() override { return false; }
};

// Casts to the payload type; on a mismatch the test records a failure and gets a static
// default-constructed T instead.
template <class T>
const T& payloadOf(const std::unique_ptr<RenderOutput>& output) {
    auto* typed = dynamic_cast<PayloadRenderOutput<T>*>(output.get());
    EXPECT_NE(typed, nullptr);
    static const T none{};
    return typed != nullptr ? typed->payload : none;
}

TEST(RenderOutputTest, ImageOutputSharesThePortSamples) {
    kestrune_test::ProbeEvents events;
    kestrune_test::ProbeNode node("view", events, {});
    NodePortOutImg& port = node.out();
    // The sample written next is read back through the output, and the plane pointers are
    // compared, to show the output shares the port's image rather than copying it.
    port.image.allocate(3, 4, 5, Brovik::ImgAlignment(), heap);
    port.image.color(1)(2, 3) = 777;
    port.metaData.set(new MetaDatum("key", 1));

    const std::unique_ptr<RenderOutput> output = createRenderOutput(port);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->nodeId, node.getId());
    EXPECT_EQ(output->portName, "out");
    EXPECT_EQ(output->type, DataType(DataType::Image, 0));
    // The metadata pointer points at the port's own store, so there is no copy.
    EXPECT_EQ(output->metaData, &port.metaData);
    const Brovik::img<unsigned short>& image = payloadOf<Brovik::img<unsigned short>>(output);
    EXPECT_EQ(image.planes()[1].data(), port.image.planes()[1].data());
    EXPECT_EQ(image.color(1)(2, 3), 777);
}

// Ports made with no node give outputs with a default node id.
TEST(RenderOutputTest, ValueOutputsCopyTheirPayloadAndOtherKindsGiveNone) {
    NodePortOutValue<bool> flag(nullptr, "flag");
    flag.setValue(true);
    NodePortOutValue<double> gain(nullptr, "gain");
    gain.setValue(1.5);
    NodePortOutValue<std::vector<double>> curve(nullptr, "curve");
    curve.setValue({1.0, 2.0});
    NodePortOutValue<std::vector<std::pair<double, double>>> points(nullptr, "points");
    points.setValue({{0.0, 1.0}});
    NodePortOutValue<VariantValueTableData> table(nullptr, "table");
    table.value.setTitle("stats");

    const std::unique_ptr<RenderOutput> outputs[] = {
        createRenderOutput(flag), createRenderOutput(gain), createRenderOutput(curve),
        createRenderOutput(points), createRenderOutput(table)};
    const uint32_t kinds[] = {DataType::Boolean, DataType::Double, DataType::DoubleVector,
                              DataType::DoublePairVector, DataType::DataTable};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_NE(outputs[i], nullptr) << i;
        EXPECT_EQ(outputs[i]->type, DataType(DataType::Value, kinds[i])) << i;
        EXPECT_EQ(outputs[i]->nodeId, ElementIdHashedString());
    }
    EXPECT_TRUE(payloadOf<bool>(outputs[0]));
    EXPECT_EQ(payloadOf<double>(outputs[1]), 1.5);
    // The curve output still holds {1.0, 2.0} after the port is cleared, so value payloads are
    // copied when the output is made.
    curve.value.clear();
    EXPECT_EQ(payloadOf<std::vector<double>>(outputs[2]), (std::vector<double>{1.0, 2.0}));
    using Points = std::vector<std::pair<double, double>>;
    EXPECT_EQ(payloadOf<Points>(outputs[3]).size(), 1u);
    EXPECT_EQ(payloadOf<VariantValueTableData>(outputs[4]).getTitle(), "stats");

    HistogramPort histogram;
    EXPECT_EQ(createRenderOutput(histogram), nullptr);
}

// A set keeps the null output of an unsupported port; emitting with no receivers succeeds, and
// receivers run in the order they were connected.
TEST(RenderOutputTest, SetsHoldNullEntriesAndReachEveryReceiverInOrder) {
    FrameTimingRecord timings;
    timings.nodeTimes.push_back({"ElementID(Gain:g)", 0.25});
    RenderOutputSet set(7, ErrorValue("late"), timings);
    HistogramPort histogram;
    set.outputs.push_back(createRenderOutput(histogram));
    NodePortOutValue<double> gain(nullptr, "gain");
    set.outputs.push_back(createRenderOutput(gain));

    RenderOutputSignal signal;
    EXPECT_FALSE(signal.emitRenderOutputSet(set).isError());
    std::vector<std::string> calls;
    signal.connect(
        [&](RenderOutputSet& s) { calls.push_back("a " + std::to_string(s.frameNumber)); });
    signal.connect([&](RenderOutputSet& s) {
        calls.push_back("b " + s.result.getMsg() + " " + s.timings.nodeTimes[0].node);
    });
    EXPECT_FALSE(signal.emitRenderOutputSet(set).isError());
    EXPECT_EQ(calls, (std::vector<std::string>{"a 7", "b late ElementID(Gain:g)"}));
    // Emitting leaves the set's entries as they were, the null one included.
    EXPECT_EQ(set.outputs[0], nullptr);
}

}  // namespace
