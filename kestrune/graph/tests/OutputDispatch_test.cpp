/*
 * Tests dispatchGraphOutput and dispatchMetaGraphOutput on two probe nodes, "view" with a 3-colour
 * image 480 wide and 270 high, and "side" with a 3-colour image 20 wide and 10 high. The fixture
 * owns both nodes, lists their "out" ports as targets, and sets frame 7 and a temporary output
 * folder. Each test plugs a different mix of OutputReceivers into the request — collector,
 * preflight map, render-output signal, thumbnail size — then checks what each receiver got and
 * which error, if any, came back.
 */
#include "graph/OutputDispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/tests/TempFiles.h"
#include "graph/MetaNode.h"
#include "graph/RenderOutput.h"
#include "graph/tests/support/ProbeNode.h"

namespace {

using kestrune_test::ProbeEvents;
using kestrune_test::ProbeNode;
using kestrune_test::TempFolder;

const Oxel::Memory::StandardMemAllocator heap;

// Records one line per image, giving key, size, frame number and the passed text and value; the
// expected lines list side.out before view.out, the reverse of the target order.
class RecordingCollector : public OutputImageCollector {
public:
    void collect(OutImages& images, const OutputRequest& request, JobScriptRunner*,
                 const std::string& text, int32_t value) override {
        for (const auto& entry : images.images) {
            calls.push_back(entry.first + " " + entry.second.toString() + " frame " +
                            std::to_string(request.frameNumber) + " '" + text + "' " +
                            std::to_string(value));
        }
    }
    std::vector<std::string> calls;
};

class OutputDispatchTest : public ::testing::Test {
protected:
    OutputDispatchTest() : log(ErrorObject::PLAIN, "Processor") {
        first = new ProbeNode("view", events, {});
        second = new ProbeNode("side", events, {});
        nodes.emplace_back(first);
        nodes.emplace_back(second);
        first->out().image.allocate(3, 270, 480, Brovik::ImgAlignment(), heap);
        second->out().image.allocate(3, 10, 20, Brovik::ImgAlignment(), heap);
        targets = {{first, "out"}, {second, "out"}};
        request.frameNumber = 7;
        request.outputPath = folder.path();
    }

    // Defaults to a successful process result.
    ErrorValue dispatch(const ErrorValue& processResult = ErrorValue()) {
        return dispatchGraphOutput(log, targets, request, processResult, timings, receivers);
    }

    ErrorObject log;
    ProbeEvents events;
    std::vector<std::unique_ptr<ProbeNode>> nodes;
    ProbeNode* first;
    ProbeNode* second;
    std::vector<OutputTarget> targets;
    OutputRequest request;
    FrameTimingRecord timings;
    OutputReceivers receivers;
    TempFolder folder;
};

TEST_F(OutputDispatchTest, WithoutReceiversNothingHappens) {
    EXPECT_FALSE(dispatch().isError());
    // With no receivers and no thumbnail size, even a failed process result yields no error and
    // writes nothing.
    EXPECT_FALSE(dispatch(ErrorValue("node failed")).isError());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(OutputDispatchTest, PreflightGivesSizesOnly) {
    auto collector = std::make_shared<RecordingCollector>();
    std::map<std::string, PreflightResult> preflight;
    receivers.collector = collector.get();
    receivers.preflightResults = &preflight;
    request.preflight = true;
    request.thumbnailSize = 64;
    // A cleared image still gets a preflight entry, with 0 colours.
    second->out().image.clear();
    EXPECT_FALSE(dispatch().isError());
    ASSERT_EQ(preflight.size(), 2u);
    EXPECT_EQ(preflight["view.out"].width, 480);
    EXPECT_EQ(preflight["view.out"].height, 270);
    EXPECT_EQ(preflight["view.out"].colours, 3);
    EXPECT_EQ(preflight["side.out"].colours, 0);
    // Preflight fills sizes only: the collector is not called and no thumbnail is written, even
    // with a thumbnail size set.
    EXPECT_TRUE(collector->calls.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(OutputDispatchTest, CollectorReceivesTheImagesOfSuccessfulFramesOnly) {
    auto collector = std::make_shared<RecordingCollector>();
    receivers.collector = collector.get();
    // A failed frame skips the collector, yet the dispatch itself still returns no error.
    EXPECT_FALSE(dispatch(ErrorValue("node failed")).isError());
    EXPECT_TRUE(collector->calls.empty());
    EXPECT_FALSE(dispatch().isError());
    EXPECT_EQ(collector->calls, (std::vector<std::string>{"side.out [3][20][10] frame 7 '' 0",
                                                          "view.out [3][480][270] frame 7 '' 0"}));
}

TEST_F(OutputDispatchTest, ThumbnailsGoToTheRequestFolderAndTheFirstFailureStays) {
    request.thumbnailSize = 64;
    EXPECT_FALSE(dispatch().isError());
    // The thumbnail file is named after the frame number, so frame 7 gives thumbnail7.jpg.
    EXPECT_TRUE(std::filesystem::exists(folder.file("thumbnail7.jpg")));

    // The first target's thumbnail fails; the second one's success does not hide it.
    first->out().image.allocate(2, 8, 8, Brovik::ImgAlignment(), heap);
    const ErrorValue result = dispatch();
    EXPECT_EQ(result.getMsg(),
              "Hi-res image needs at least 3 color channels to create a thumbnail image.");
}

TEST_F(OutputDispatchTest, RenderOutputsReachTheSignalAndReceiverFailuresAreReported) {
    RenderOutputSignal signal;
    receivers.renderOutputSignal = &signal;
    std::vector<std::string> seen;
    signal.connect([&](RenderOutputSet& set) {
        for (const auto& output : set.outputs) {
            seen.push_back(output->nodeId.getInstanceName() + "." + output->portName + " " +
                           std::to_string(set.frameNumber) + " " + set.result.getMsg());
        }
    });
    EXPECT_FALSE(dispatch(ErrorValue("slow")).isError());
    // The signal gets every target even for a failed frame, in target order, with the frame's
    // result message attached.
    EXPECT_EQ(seen, (std::vector<std::string>{"view.out 7 slow", "side.out 7 slow"}));

    signal.connect([](RenderOutputSet&) { throw ErrorValue("viewer gone"); });
    // An ErrorValue thrown by a signal handler is caught and returned, wrapped under a sending
    // error.
    EXPECT_EQ(dispatch().getMsg(), "Error sending render output\n  - viewer gone");
}

TEST_F(OutputDispatchTest, MetaGraphTargetsMustBeMetaNodes) {
    ErrorValue result =
        dispatchMetaGraphOutput(log, targets, request, ErrorValue(), timings, receivers);
    EXPECT_EQ(result.getMsg(), "internal error: Expected a MetaNode for generating output from");
    // Targets that are plain nodes are refused with error code 7.
    EXPECT_EQ(result.getErrorCode(), 7);

    // Releasing the unique_ptr hands the first node's ownership to the MetaNode, so the node is
    // not deleted twice.
    nodes[0].release();
    MetaNode meta(first->getId(), std::unique_ptr<Node>(first), nullptr);
    std::map<std::string, PreflightResult> preflight;
    receivers.preflightResults = &preflight;
    request.preflight = true;
    const std::vector<OutputTarget> metaTargets = {{&meta, "out"}};
    result = dispatchMetaGraphOutput(log, metaTargets, request, ErrorValue(), timings, receivers);
    EXPECT_FALSE(result.isError());
    EXPECT_EQ(preflight["view.out"].width, 480);
}

}  // namespace
