// The GPU Bayer nodes' draw of a 2880 x 1620 frame against a pass-through
// draw of the same input texture, in the same run and context. Textures are
// uploaded once before timing; nothing is read back. The counters show that
// warm frames build no program, create no texture and upload no texels.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "driver/HeadlessGl.h"
#include "framework/GpuContext.h"
#include "framework/GpuImageTransfer.h"
#include "framework/GpuShader.h"
#include "framework/GpuTexture.h"
#include "framework/tests/support/PortHostNode.h"
#include "nodes/bayer/BayerPatternColorsGpuNode.h"
#include "nodes/bayer/BayeringGpuNode.h"
#include "nodes/bayer/DeBayeringGpuNode.h"

namespace {

// The frame size shared by both input textures, the pass-through target and every node draw: 2880
// x 1620 is 4,665,600 texels a plane.
constexpr int32_t kWidth = 2880;
constexpr int32_t kHeight = 1620;

using Image = Brovik::img<unsigned short>;

// Fills each of the `colors` planes row by row with samples drawn uniformly from 0..65535 by a
// Mersenne Twister seeded with `seed`, so every run uploads the same texels; the mosaic uses seed
// 1 and the RGB image seed 2.
Image randomImage(int32_t colors, uint32_t seed) {
    Image image(colors, kHeight, kWidth, Brovik::ImgAlignment(),
                Oxel::Memory::StandardMemAllocator());
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (int32_t k = 0; k < colors; ++k) {
        for (int32_t r = 0; r < kHeight; ++r) {
            // Samples are written through row(r) rather than one flat index, so the fill follows
            // whatever row layout the image's alignment gives.
            unsigned short* row = image.color(k).row(r);
            for (int32_t c = 0; c < kWidth; ++c) {
                row[c] = static_cast<unsigned short>(sample(generator));
            }
        }
    }
    return image;
}

// The inputs of the nodes, held by a producer port they connect to.
struct Inputs {
    // Both ports are made on `host` and registered under their names with host.answer; `host` is
    // declared first among the members, so it exists before the ports take its address.
    explicit Inputs(vandor::GpuContext* context)
        : mosaic(&host, context, "mosaic"), rgb(&host, context, "rgb") {
        host.answer("mosaic", &mosaic);
        host.answer("rgb", &rgb);
    }
    // Prepares and uploads the mosaic texture, then the RGB texture; && stops at the first failure
    // and returns false, and main then exits with 1. The images are local, so only the textures
    // outlive the call.
    bool load(vandor::GpuContext* context) {
        const Image mosaicImage = randomImage(1, 1);
        const Image rgbImage = randomImage(3, 2);
        return !vandor::prepareTextureFor(mosaic.texture, context, mosaicImage).isError() &&
               !vandor::uploadImage(mosaicImage, mosaic.texture).isError() &&
               !vandor::prepareTextureFor(rgb.texture, context, rgbImage).isError() &&
               !vandor::uploadImage(rgbImage, rgb.texture).isError();
    }

    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "bench")};
    NodePortOutTexture mosaic;
    NodePortOutTexture rgb;
};

// The baseline: every texel of the input copied into an RGBA target.
void passThrough(benchmark::State& state, vandor::GpuContext* context, vandor::Texture* in) {
    vandor::Shader shader(context);
    vandor::Texture target(context);
    // The first two sources stay empty; the fragment source samples u_sImage at each fragment's
    // coordinate and writes it unchanged, which is the least a draw of the frame can do.
    const ErrorValue made =
        shader.apply("", "",
                     "uniform sampler2DRect u_sImage;\nvoid main()\n{\n    gl_FragColor = "
                     "texture2DRect(u_sImage, gl_TexCoord[0].st);\n}\n");
    // A 4-plane target at full frame size, so each draw writes every texel of the frame.
    const ErrorValue created =
        target.createWithPlanes(kWidth, kHeight, 4, GL_TEXTURE_RECTANGLE_ARB, GL_LINEAR, GL_NEAREST,
                                GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    if (made.isError() || created.isError()) {
        state.SkipWithError("the pass-through program or target could not be made");
        return;
    }
    {
        // The sampler is pointed at texture unit 0 once, before timing, so the loop only binds and
        // draws.
        vandor::scoped_bind bound(shader);
        shader.setUniform("u_sImage", 0);
    }
    // Each iteration binds the target's framebuffer and the program, draws the input at 0,0, and
    // glFinish waits for the GPU so the time covers the draw and not just its submission.
    for (auto _ : state) {
        vandor::scoped_bind targetBound(target.getFrameBuffer());
        vandor::scoped_bind programBound(shader);
        if (in->render(0, 0).isError()) {
            state.SkipWithError("the pass-through draw failed");
            return;
        }
        glFinish();
    }
}

// The debayering node has no texels of its own.
int texelUploads(const DeBayeringGpuNode&) {
    return 0;
}
template <class NodeType>
int texelUploads(const NodeType& node) {
    return node.texelUploads;
}

template <class NodeType>
void nodeDraw(benchmark::State& state, vandor::GpuContext* context, NodePortOutTexture* input) {
    NodeType node(ElementIdHashedString("bench", "node"), context);
    node.inPort.connect(input);
    // newData is set before every process so each frame is taken as fresh input; glFinish again
    // makes the timed frame end with the GPU's work.
    auto frame = [&]() {
        node.inPort.newData = true;
        node.process(&node.outPort, nullptr);
        glFinish();
    };
    try {
        // The first frame builds the program and makes the textures.
        frame();
    } catch (const ErrorValue& failure) {
        state.SkipWithError(failure.getMsg().c_str());
        return;
    }
    // The counters are taken after the untimed first frame, so the reported counts are those of
    // warm frames only.
    const int builds = node.shaderBuilds;
    const int creations = node.outputCreations;
    const int uploads = texelUploads(node);
    for (auto _ : state) {
        frame();
    }
    state.counters["builds_warm"] = node.shaderBuilds - builds;
    state.counters["creations_warm"] = node.outputCreations - creations;
    state.counters["uploads_warm"] = texelUploads(node) - uploads;
}

}  // namespace

// The headless context must be open before glewInit and before any texture or program; the
// benchmarks get pointers to `context` and `inputs`, which live on this stack until after
// RunSpecifiedBenchmarks returns.
int main(int argc, char** argv) {
    HeadlessGl gl;
    if (!gl.open(64, 64)) {
        std::fprintf(stderr, "no GL context: %s\n", gl.error().c_str());
        return 1;
    }
    (void)glewInit();
    vandor::GpuContext context;
    Inputs inputs(&context);
    if (!inputs.load(&context)) {
        std::fprintf(stderr, "the input textures could not be made\n");
        return 1;
    }
    // Real time and milliseconds, since the GPU's work does not show in this thread's CPU time.
    auto timed = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    // Each node benchmark follows a pass-through of the same input texture, so the two read as a
    // pair in the output.
    timed(benchmark::RegisterBenchmark("baseline/pass_through_mosaic", passThrough, &context,
                                       &inputs.mosaic.texture));
    timed(benchmark::RegisterBenchmark("debayering/Q50", nodeDraw<DeBayeringGpuNode>, &context,
                                       &inputs.mosaic));
    timed(benchmark::RegisterBenchmark("BayerPatternColors", nodeDraw<BayerPatternColorsGpuNode>,
                                       &context, &inputs.mosaic));
    timed(benchmark::RegisterBenchmark("baseline/pass_through_rgb", passThrough, &context,
                                       &inputs.rgb.texture));
    timed(
        benchmark::RegisterBenchmark("Bayering", nodeDraw<BayeringGpuNode>, &context, &inputs.rgb));
    // Initialize comes after registration so command-line filters apply to the benchmarks just
    // registered.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
