// The threaded colour nodes on a 2880x1620 16-bit image, at 1 and 8 threads,
// against a plain float 3x3 loop with rounding and clamping in the same run;
// and the derived data the nodes rebuild after a parameter change.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/MemAllocator.h"
#include "framework/NodeImgProcRoot.h"
#include "nodes/color/ColorNodeBases.h"
#include "nodes/color/ColorNodesPlugin.h"
#include "support/BenchNodes.h"

namespace {

using Image = NodePortOutImg::Image;

constexpr int32_t kRows = 1620;
constexpr int32_t kCols = 2880;

using kestrune_bench::Source;

Image benchImage(int32_t colors) {
    Image image(colors, kRows, kCols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    // A fixed seed makes every call produce the same image.
    uint32_t state = 7;
    for (int32_t c = 0; c < colors; ++c) {
        for (int32_t r = 0; r < kRows; ++r) {
            unsigned short* row = image.color(c).row(r);
            for (int32_t x = 0; x < kCols; ++x) {
                // Linear congruential step; state >> 20 lies in 0..4095, so samples span
                // 8000..40760 in steps of 8 and stay within 16 bits.
                state = state * 1664525u + 1013904223u;
                row[x] = static_cast<unsigned short>(8000 + (state >> 20) * 8);
            }
        }
    }
    return image;
}

// A mixing matrix whose rows sum to 1, so repeated in-place runs stay in range.
const double kMatrix[3][3] = {{0.9, 0.05, 0.05}, {0.1, 0.8, 0.1}, {0.02, 0.08, 0.9}};

// One routine for every colour node type: all receive the same message set, and the argument of
// the benchmark sets the thread count.
void runNode(benchmark::State& state, const std::string& type, int32_t colors) {
    ColorNodesPlugin plugin;
    std::unique_ptr<Node> node(plugin.createCpuNode(type, ElementIdHashedString(type, "bench"),
                                                    Brovik::ImgAlignment(), nullptr));
    // The cast throws if the created node is not monadic, since the input and output ports are
    // reached through it.
    auto& monadic = dynamic_cast<NodeImgProcMonadic&>(*node);
    const int threads = static_cast<int>(state.range(0));
    // Replies are discarded, so a message a node refuses does not stop the benchmark.
    static_cast<void>(
        node->receiveMsg(NamedValue("setThreadingModel", std::string("pthread-pool"))));
    static_cast<void>(node->receiveMsg(NamedValue("setNumCpuThreads", threads)));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            static_cast<void>(node->receiveMsg(
                NamedValue("set" + std::to_string(r) + std::to_string(c), kMatrix[r][c])));
        }
    }
    static_cast<void>(node->receiveMsg(NamedValue("setSaturationFactor", 0.8)));
    static_cast<void>(node->receiveMsg(NamedValue("setSaturationLowThreshold", 0.001)));
    static_cast<void>(node->receiveMsg(NamedValue("setSaturationHighThreshold", 0.01)));
    static_cast<void>(node->receiveMsg(NamedValue("bayerPattern", std::string("RGGB"))));
    static_cast<void>(node->receiveMsg(NamedValue("setColorBalanceRed", 1.02)));
    static_cast<void>(node->receiveMsg(NamedValue("setColorBalanceBlue", 0.98)));
    Source source;
    const Image image = benchImage(colors);
    source.outPort.setImage(image);
    monadic.inPort.connect(&source.outPort);
    for (auto _ : state) {
        node->process(nullptr, nullptr);
        benchmark::DoNotOptimize(monadic.outPort.image.color(0).data());
    }
    // Drops the link to source, which is destroyed before the node because it is declared after
    // it.
    monadic.inPort.connectedPort = nullptr;
    // Throughput is counted in pixels, whatever the number of planes.
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_PlainFloatMatrix(benchmark::State& state) {
    const Image in = benchImage(3);
    Image out = benchImage(3);
    const int threads = static_cast<int>(state.range(0));
    float m[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = static_cast<float>(kMatrix[r][c]);
        }
    }
    for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(static)
        // Each thread takes a contiguous block of rows; rows are independent because out is a
        // separate image from in.
        for (int32_t y = 0; y < kRows; ++y) {
            const unsigned short* pr = in.color(0).row(y);
            const unsigned short* pg = in.color(1).row(y);
            const unsigned short* pb = in.color(2).row(y);
            unsigned short* outs[3] = {out.color(0).row(y), out.color(1).row(y),
                                       out.color(2).row(y)};
            for (int i = 0; i < 3; ++i) {
                unsigned short* o = outs[i];
                const float a = m[i][0], b = m[i][1], c = m[i][2];
                for (int32_t x = 0; x < kCols; ++x) {
                    // Adding 0.5 and then truncating on conversion rounds a positive sum to
                    // nearest; the clamp keeps the result within 0..65535.
                    const float v = a * pr[x] + b * pg[x] + c * pb[x] + 0.5f;
                    o[x] = static_cast<unsigned short>(std::min(65535.0f, std::max(0.0f, v)));
                }
            }
        }
        benchmark::DoNotOptimize(out.color(0).data());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_ColorMatrixCpuNode(benchmark::State& state) {
    runNode(state, "ColorMatrix", 3);
}
void BM_AdaptiveColorMatrixCpuNode(benchmark::State& state) {
    runNode(state, "ColorMatrixAdaptive", 3);
}
void BM_SaturationColorMatrixCpuNode(benchmark::State& state) {
    runNode(state, "SaturationMatrix", 3);
}
void BM_BayerColorBalanceCpuNode(benchmark::State& state) {
    runNode(state, "BayerColorBalance", 1);
}

void BM_VideoCurveTable(benchmark::State& state) {
    ParameterList list;
    VideoCurveNodeBase base(list, ElementIdHashedString("VideoCurve", "bench"));
    double gamma = 0.45;
    for (auto _ : state) {
        // Alternating between two values means every updateLut follows a real parameter change;
        // the exact comparison holds because gamma only takes these two literals.
        gamma = gamma == 0.45 ? 0.46 : 0.45;
        static_cast<void>(base.receiveMsg(NamedValue("setGamma", gamma)));
        base.updateLut();
        benchmark::DoNotOptimize(base.table.data());
    }
}

// Each Arg becomes state.range(0), the thread count; wall-clock time is measured because CPU time
// would add up across threads.
BENCHMARK(BM_PlainFloatMatrix)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorMatrixCpuNode)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptiveColorMatrixCpuNode)
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaturationColorMatrixCpuNode)
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BayerColorBalanceCpuNode)
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Takes no argument, so it runs once, without a thread count.
BENCHMARK(BM_VideoCurveTable)->Unit(benchmark::kMillisecond);

}  // namespace
