// "DownScale" at 1.4 (2880x1620 -> 2048x1152, three 16-bit planes) on the
// headless GL context, beside its CPU twin (the reference filter on the same
// filter set) and the 45:32 engine at eight threads in the same run. The
// frame is uploaded once, outside the loop; each GPU frame ends in glFinish.
// Information only: llvmpipe says nothing of a GPU. The counters "builds",
// "new textures" and "new kernels" must stay 0: a warm frame builds no
// program, makes no texture and uploads no kernel.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "core/MemAllocator.h"
#include "framework/GpuImageTransfer.h"
#include "framework/tests/support/HeadlessGpuContext.h"
#include "framework/tests/support/PortHostNode.h"
#include "nodes/scale/DownScaleGpuNode.h"
#include "nodes/scale/DownScaleNodesPlugin.h"
#include "nodes/scale/MultiphaseFilterSetApply.h"
#include "nodes/scale/engines/DownSampleXtoY.h"
#include "support/BenchImages.h"

namespace {

constexpr int32_t kWidth = 2880;
constexpr int32_t kHeight = 1620;

using Image = Brovik::img<unsigned short>;

const Oxel::Memory::StandardMemAllocator& heap() {
    static const Oxel::Memory::StandardMemAllocator allocator;
    return allocator;
}

const Image& frame() {
    static const Image image = kestrune_bench::noisyGradientImage(3, kHeight, kWidth, heap());
    return image;
}

// One context, the uploaded frame and the GPU node after its first frame.
struct Bench {
    Bench() {
        if (!context.open()) {
            std::fprintf(stderr, "no GL context: %s\n", context.gl.error().c_str());
            return;
        }
        host.answer("out", &source);
        if (vandor::prepareTextureFor(source.texture, &context, frame()).isError() ||
            vandor::uploadImage(frame(), source.texture).isError()) {
            return;
        }
        node.reset(dynamic_cast<DownScaleGpuNode*>(DownScaleNodesPlugin().createGpuNode(
            "DownScale", ElementIdHashedString("DownScale", "bench"), &context)));
        if (!node) {
            return;
        }
        node->inPort.connect(&source);
        (void)node->receiveMsg(NamedValue("setDownScale", std::string("1_40")));
        try {
            node->process(&node->outPort, nullptr);
            glFinish();
        } catch (const ErrorValue& failure) {
            std::fprintf(stderr, "first frame failed: %s\n", failure.getMsg().c_str());
            return;
        }
        ready =
            node->outPort.texture.getWidth() == 2048 && node->outPort.texture.getHeight() == 1152;
    }

    kestrune_test::HeadlessGpuContext context;
    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "bench")};
    NodePortOutTexture source{&host, &context, "out"};
    std::unique_ptr<DownScaleGpuNode> node;
    bool ready = false;
};

Bench& bench() {
    static Bench instance;
    return instance;
}

void BM_GpuDownScale(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) {
        state.SkipWithError("no GL context, frame or first frame");
        return;
    }
    DownScaleGpuNode& node = *b.node;
    const int builds = node.shaderBuilds;
    const uint32_t output = node.mOutputTexture.getId();
    const uint32_t intermediate = node.mIntermediateTexture.getId();
    const uint32_t kernel = node.mHorizontalShader.mKernelTexture.getId();
    try {
        for (auto _ : state) {
            node.inPort.newData = true;
            node.process(&node.outPort, nullptr);
            glFinish();
        }
    } catch (const ErrorValue& failure) {
        state.SkipWithError(failure.getMsg().c_str());
        return;
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["builds"] = node.shaderBuilds - builds;
    state.counters["new textures"] = (node.mOutputTexture.getId() != output) +
                                     (node.mIntermediateTexture.getId() != intermediate);
    state.counters["new kernels"] = node.mHorizontalShader.mKernelTexture.getId() != kernel;
}
BENCHMARK(BM_GpuDownScale)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU twin: the reference filter on the filter set the GPU node built.
void BM_CpuTwinReferenceFilter(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) {
        state.SkipWithError("no GL context, frame or first frame");
        return;
    }
    const MultiphaseFilterSet set = b.node->mFilterSet;
    Image output;
    ErrorValue result;
    for (auto _ : state) {
        result = applyFilterSet(output, frame(), set);
    }
    if (result.isError() || output.cols() != 2048 || output.rows() != 1152) {
        state.SkipWithError("reference filter failed");
    }
}
BENCHMARK(BM_CpuTwinReferenceFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cpu45to32EngineEightThreads(benchmark::State& state) {
    DownSample45to32 engine;
    if (engine.setThreadingModel("shared-pthread-pool").isError() ||
        engine.setThreadingStrategy("stripes").isError() ||
        engine.setThreadGroupId("downscale-gpu-bench").isError() ||
        engine.setNumThreads(8).isError()) {
        state.SkipWithError("threading refused");
        return;
    }
    Image output;
    ErrorValue result = engine.process(frame(), output, 100, 200, 7, 0, &heap());
    for (auto _ : state) {
        result = engine.process(frame(), output, 100, 200, 7, 0, &heap());
    }
    if (result.isError() || output.cols() != 2048 || output.rows() != 1152) {
        state.SkipWithError(result.isError() ? result.getMsg().c_str() : "unexpected size");
    }
}
BENCHMARK(BM_Cpu45to32EngineEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
