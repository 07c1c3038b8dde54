/*
 * Runs dispatchMetaGraphOutput on a GPU-only viewer MetaNode whose texture was never rendered. A
 * full dispatch fails in the GPU-to-CPU read-back and returns that error before the collector or
 * the render-output signal is reached. A preflight request on the same node succeeds, records a
 * result under "view.out" and emits the signal once.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/tests/support/GpuTest.h"
#include "graph/MetaNode.h"
#include "graph/OutputDispatch.h"
#include "graph/RenderOutput.h"
#include "nodes/viewer/ViewerGpuNode.h"

namespace {

// Counts collect calls and ignores their arguments.
class CountingCollector : public OutputImageCollector {
public:
    void collect(OutImages&, const OutputRequest&, JobScriptRunner*, const std::string&,
                 int32_t) override {
        ++calls;
    }
    int calls = 0;
};

using GpuOutputDispatchTest = kestrune_test::GpuTest;

TEST_F(GpuOutputDispatchTest, AFailedReadBackEndsTheDispatchBeforeAnythingIsHandedOn) {
    const ElementIdHashedString id("Viewer", "view");
    // No frame ran: the GPU viewer's texture was never made.
    MetaNode meta(id, nullptr, std::make_unique<ViewerGpuNode>(id, &context));
    ASSERT_EQ(meta.getRenderMode(), MetaNode::RenderGpu);
    const ErrorObject log(ErrorObject::PLAIN, "Processor");
    CountingCollector collector;
    RenderOutputSignal signal;
    int emitted = 0;
    signal.connect([&](RenderOutputSet&) { ++emitted; });
    OutputReceivers receivers;
    receivers.collector = &collector;
    receivers.renderOutputSignal = &signal;
    GpuOutputLayout gpu;
    gpu.context = &context;
    const ErrorValue result = dispatchMetaGraphOutput(
        log, {{&meta, "out"}}, OutputRequest(), ErrorValue(), FrameTimingRecord(), receivers, gpu);
    EXPECT_EQ(result.getMsg(),
              "Error in transition from GPU to CPU\n  - Unsupported number of color channels 0");
    EXPECT_EQ(collector.calls, 0);
    EXPECT_EQ(emitted, 0);

    std::map<std::string, PreflightResult> preflight;
    receivers.preflightResults = &preflight;
    OutputRequest request;
    request.preflight = true;
    // With preflight set, the same texture that could not be read back causes no error.
    EXPECT_FALSE(dispatchMetaGraphOutput(log, {{&meta, "out"}}, request, ErrorValue(),
                                         FrameTimingRecord(), receivers, gpu)
                     .isError());
    EXPECT_EQ(preflight.count("view.out"), 1u);
    EXPECT_EQ(emitted, 1);
}

}  // namespace
