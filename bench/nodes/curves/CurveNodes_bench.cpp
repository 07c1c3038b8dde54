// The camera-curve nodes on a 2880x1620 3-plane 16-bit frame, at 1 and 8
// threads of the "pthread-pool" model, against a plain lookup loop over the
// three planes (OpenMP at 8 threads) in the same run; and the cost of
// regenerating one table beside 65536 std::pow calls. The node cases report
// how many tables the frames regenerated: unchanged frames regenerate none.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "nodes/curves/CameraLutsPlugin.h"
#include "support/BenchNodes.h"

namespace {

// Every frame in this file is 2880 by 1620 samples in three planes: 13,996,800 samples per frame.
constexpr int32_t kWidth = 2880;
constexpr int32_t kHeight = 1620;
constexpr int32_t kPlanes = 3;

using Image = Brovik::img<unsigned short>;

// Fills the planes with a linear congruential sequence started at 1, so each call yields the same
// pixels.
Image frame() {
    Image image(kPlanes, kHeight, kWidth, Brovik::ImgAlignment(),
                Oxel::Memory::StandardMemAllocator());
    uint32_t state = 1;
    for (Brovik::matrix<unsigned short>& plane : image.planes()) {
        for (int32_t r = 0; r < kHeight; ++r) {
            unsigned short* row = plane.row(r);
            for (int32_t x = 0; x < kWidth; ++x) {
                // The unsigned arithmetic wraps modulo 2^32 and the high 16 bits become the
                // sample: from state 1 the next state is 1103527590, whose top 16 bits are 16838.
                state = state * 1103515245u + 12345u;
                row[x] = static_cast<unsigned short>(state >> 16);
            }
        }
    }
    return image;
}

using kestrune_bench::Producer;

// The nodes' debug lines would time the logger.
const bool quiet = [] {
    // Runs once during static initialisation, before any benchmark starts; with no logger instance
    // there is nothing to silence.
    if (BasicLogger* logger = BasicLogger::instance()) {
        logger->setAllLevels(false);
    }
    return true;
}();

// One plugin instance serves every node created in this file.
const CameraLutsPlugin& plugin() {
    static const CameraLutsPlugin instance;
    return instance;
}

// The baseline: one table read per sample, OpenMP threads over the rows.
void BM_PlainLookupOpenMP(benchmark::State& state) {
    // The table reverses the range (0 becomes 65535, 65535 becomes 0), and with 65536 entries
    // every 16-bit sample is a valid index.
    const Image in = frame();
    std::vector<unsigned short> lut(65536);
    for (size_t i = 0; i < lut.size(); ++i) {
        lut[i] = static_cast<unsigned short>(65535 - i);
    }
    // The output is allocated before timing, so the loop only writes into it; its starting
    // contents are all overwritten.
    Image out = frame();
    // The thread count is the benchmark argument, 1 or 8.
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int32_t c = 0; c < kPlanes; ++c) {
            const Brovik::matrix<unsigned short>& from = in.planes()[c];
            Brovik::matrix<unsigned short>& to = out.planes()[c];
#pragma omp parallel for num_threads(threads) schedule(static)
            // schedule(static) gives each thread an equal block of rows; the three planes run one
            // after another, each in its own parallel loop.
            for (int32_t r = 0; r < kHeight; ++r) {
                const unsigned short* s = from.row(r);
                unsigned short* d = to.row(r);
                for (int32_t x = 0; x < kWidth; ++x) {
                    d[x] = lut[s[x]];
                }
            }
        }
        // ClobberMemory keeps the compiler from dropping the writes into out, which nothing reads
        // afterwards.
        benchmark::ClobberMemory();
    }
    // Counts samples, three per pixel, the same measure the node cases report.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight * kPlanes);
}
BENCHMARK(BM_PlainLookupOpenMP)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// A node writing in place into its producer's frame, frame after frame.
void BM_NodeInPlace(benchmark::State& state, const char* type) {
    Producer producer;
    producer.out.setImage(frame());
    std::unique_ptr<CurveLutCpuNode> node(dynamic_cast<CurveLutCpuNode*>(plugin().createCpuNode(
        type, ElementIdHashedString(type, "bench"), Brovik::ImgAlignment(), nullptr)));
    // The threading model is sent before the thread count.
    node->receiveMsg(NamedValue("setThreadingModel", std::string("pthread-pool")));
    node->receiveMsg(NamedValue("setNumCpuThreads", static_cast<int>(state.range(0))));
    node->inPort.connect(&producer.out);
    // The untimed first frame does the first table generation, and the count is read after it, so
    // "regenerated" covers only the timed frames.
    node->process(&node->outPort, nullptr);
    const int generated = node->tableGenerations;
    for (auto _ : state) {
        node->process(&node->outPort, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["regenerated"] = node->tableGenerations - generated;
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight * kPlanes);
}
BENCHMARK_CAPTURE(BM_NodeInPlace, LogKv3, "LogKv3")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// This curve runs only at 8 threads.
BENCHMARK_CAPTURE(BM_NodeInPlace, Camera2VideoCurve, "Camera2VideoCurve")
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// 100 unchanged frames: the counter "regenerated" must stay 0.
void BM_HundredUnchangedFrames(benchmark::State& state) {
    Producer producer;
    producer.out.setImage(frame());
    std::unique_ptr<CurveLutCpuNode> node(dynamic_cast<CurveLutCpuNode*>(
        plugin().createCpuNode("ToneMapCurveV3", ElementIdHashedString("ToneMapCurveV3", "bench"),
                               Brovik::ImgAlignment(), nullptr)));
    node->inPort.connect(&producer.out);
    node->process(&node->outPort, nullptr);
    const int generated = node->tableGenerations;
    for (auto _ : state) {
        for (int frameIndex = 0; frameIndex < 100; ++frameIndex) {
            // Every frame resends the same knee value, so the counter shows whether an unchanged
            // parameter leads to a new table.
            node->receiveMsg(NamedValue("knee", 1.0));
            node->process(&node->outPort, nullptr);
        }
    }
    state.counters["regenerated"] = node->tableGenerations - generated;
}
// A single iteration means exactly 100 frames behind the counter.
BENCHMARK(BM_HundredUnchangedFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference of the regeneration costs: 65536 std::pow calls.
void BM_Pow65536(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 65536; ++i) {
            // The base runs from 0 to 1 in 65536 steps; the sum goes to DoNotOptimize so the calls
            // cannot be removed.
            sum += std::pow(i / 65535.0, 1.0 / 2.4);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Pow65536)->Unit(benchmark::kMillisecond);

void BM_RegenerateLogKv3(benchmark::State& state) {
    LogKv3Generator generator;
    float asa = 400.0f;
    for (auto _ : state) {
        generator.setParameters(logKv3ParametersTorva, 65535, asa);
        generator.generate();
        // Alternating 400 and 800 means no two consecutive iterations set the same ASA.
        asa = asa == 400.0f ? 800.0f : 400.0f;
    }
}
BENCHMARK(BM_RegenerateLogKv3)->Unit(benchmark::kMillisecond);

void BM_RegenerateGammaCurveV3(benchmark::State& state) {
    GammaCurveV3Generator generator;
    for (auto _ : state) {
        // The same colour space is set on every iteration, and generate runs every time.
        generator.setColourSpace("ITU709", 65535);
        generator.generate();
    }
}
BENCHMARK(BM_RegenerateGammaCurveV3)->Unit(benchmark::kMillisecond);

void BM_RegenerateCamera2VideoCurveV3(benchmark::State& state) {
    Camera2VideoCurveV3Generator generator;
    for (auto _ : state) {
        generator.setParameters(logKv3ParametersTorva, 800, 1.0, 2.0, 65535, 65536);
        generator.generate();
    }
}
BENCHMARK(BM_RegenerateCamera2VideoCurveV3)->Unit(benchmark::kMillisecond);

// With its 4096-entry tone table.
void BM_RegenerateToneMapCurveV3(benchmark::State& state) {
    ToneMapCurveV3Generator generator;
    for (auto _ : state) {
        generator.setParameters(1.0, 2.0, 800, logKv3ParametersTorva, 65535, nullptr);
        generator.generate();
    }
}
BENCHMARK(BM_RegenerateToneMapCurveV3)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, which runs every benchmark registered in this program.
BENCHMARK_MAIN();
