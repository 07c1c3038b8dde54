// Frames per second of a curve -> matrix -> decision list chain of GPU nodes
// at 2880 x 1620 on the headless context, beside one brightness pass of the
// same size in the same run. Information only: llvmpipe says nothing of a GPU.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/MemAllocator.h"
#include "framework/GpuImageTransfer.h"
#include "framework/NodePortImg.h"
#include "framework/tests/support/HeadlessGpuContext.h"
#include "framework/tests/support/PortHostNode.h"
#include "nodes/color/ColorNodesPlugin.h"
#include "nodes/curves/CameraLutsPlugin.h"
#include "nodes/look/LookPlugin.h"

namespace {

// The frame both benchmarks process is 2880 by 1620 pixels in three planes, uploaded once as one
// texture.
constexpr int32_t kWidth = 2880;
constexpr int32_t kHeight = 1620;

using Image = NodePortOutImg::Image;

// Fills each plane with a fixed pattern, so every run uploads the same pixels: each sample is x*23
// + y*41 + c*5003, masked to 16 bits.
Image frameImage() {
    Image image(3, kHeight, kWidth, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t y = 0; y < kHeight; ++y) {
            unsigned short* row = image.color(c).row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                // For the last pixel of plane 2 the sum is 2879*23 + 1619*41 + 2*5003 = 142602,
                // and 142602 & 0xFFFF = 11530.
                row[x] = static_cast<unsigned short>((x * 23 + y * 41 + c * 5003) & 0xFFFF);
            }
        }
    }
    return image;
}

// One context, one uploaded frame and the nodes under test, for every benchmark.
struct Bench {
    // When the context cannot be opened the constructor returns early with ready still false, and
    // each benchmark then skips instead of touching GL.
    Bench() {
        if (!context.open()) {
            std::fprintf(stderr, "no GL context: %s\n", context.gl.error().c_str());
            return;
        }
        host.answer("out", &source);
        // The texture is prepared for the image before the upload; the && stops at a failed
        // preparation, so ready is true only when both steps succeed.
        const Image image = frameImage();
        ready = !vandor::prepareTextureFor(source.texture, &context, image).isError() &&
                !vandor::uploadImage(image, source.texture).isError();
    }

    // Returns nullptr when the plugin's node is not a NodeGpuProcMonadic, and in that case made
    // deletes the node on return.
    std::unique_ptr<NodeGpuProcMonadic> node(const NodePluginInterface& plugin, const char* type) {
        std::unique_ptr<Node> made(
            plugin.createGpuNode(type, ElementIdHashedString(type, "bench"), &context));
        auto* monadic = dynamic_cast<NodeGpuProcMonadic*>(made.get());
        if (monadic == nullptr) {
            return nullptr;
        }
        // Ownership passes to the returned pointer only after the cast succeeded; releasing first
        // keeps the node from being deleted twice.
        made.release();
        return std::unique_ptr<NodeGpuProcMonadic>(monadic);
    }

    kestrune_test::HeadlessGpuContext context;
    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "bench")};
    NodePortOutTexture source{&host, &context, "out"};
    bool ready = false;
};

// A function-local static, so the context and the uploaded frame are built on the first call and
// shared by both benchmarks.
Bench& bench() {
    static Bench instance;
    return instance;
}

// Nodes are processed in chain order, so each node reads the output its upstream node wrote in the
// same frame; the untimed pass absorbs first-frame setup.
void runFrames(benchmark::State& state, const std::vector<NodeGpuProcMonadic*>& chain) {
    try {
        // The first frame builds programs, tables and textures; the timed ones reuse them.
        for (NodeGpuProcMonadic* node : chain) {
            // Marking the input as new on every call makes each node process the frame again
            // rather than treat it as already seen.
            node->inPort.newData = true;
            node->process(&node->outPort, nullptr);
        }
        // GL calls can return before the GPU has finished; glFinish makes each timed frame include
        // the drawing itself.
        glFinish();
        for (auto _ : state) {
            for (NodeGpuProcMonadic* node : chain) {
                node->inPort.newData = true;
                node->process(&node->outPort, nullptr);
            }
            glFinish();
        }
    } catch (const ErrorValue& failure) {
        // A node that throws ends this benchmark as skipped with its message instead of aborting
        // the whole run.
        state.SkipWithError(failure.getMsg().c_str());
        return;
    }
    // With kIsRate the iteration count is divided by the elapsed time, which gives frames per
    // second.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BrightnessPass(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) {
        state.SkipWithError("no GL context or frame");
        return;
    }
    std::unique_ptr<NodeGpuProcMonadic> brightness = b.node(ColorNodesPlugin(), "Brightness");
    brightness->inPort.connect(&b.source);
    (void)brightness->receiveMsg(NamedValue("setBrightness", 1.25));
    runFrames(state, {brightness.get()});
}
BENCHMARK(BM_BrightnessPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurveMatrixDecisionListChain(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) {
        state.SkipWithError("no GL context or frame");
        return;
    }
    std::unique_ptr<NodeGpuProcMonadic> curve = b.node(CameraLutsPlugin(), "LogKv3");
    std::unique_ptr<NodeGpuProcMonadic> matrix = b.node(ColorNodesPlugin(), "ColorMatrix");
    std::unique_ptr<NodeGpuProcMonadic> grade = b.node(LookPlugin(), "ColorDecisionList");
    // The chain runs source, curve, matrix, grade, the same order runFrames receives, so no node
    // reads stale output.
    curve->inPort.connect(&b.source);
    matrix->inPort.connect(&curve->outPort);
    grade->inPort.connect(&matrix->outPort);
    (void)matrix->receiveMsg(NamedValue("set01", 0.125));
    (void)matrix->receiveMsg(NamedValue("set10", -0.0625));
    (void)grade->receiveMsg(NamedValue("redSlope", 1.1));
    (void)grade->receiveMsg(NamedValue("bluePower", 0.9));
    runFrames(state, {curve.get(), matrix.get(), grade.get()});
}
BENCHMARK(BM_CurveMatrixDecisionListChain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
