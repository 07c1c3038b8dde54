// The seven ZOK set-ups on one 2880x1620 GRBG mosaic of 12-bit values scaled
// to 16 bits, in one thread, beside OpenCV's bilinear demosaic of the same
// mosaic. Each iteration is a warm init + run; "allocs" counts heap
// allocations per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/tests/support/CountingOperatorNew.h"
#include "nodes/bayer/engines/zok_hw.h"
#include "nodes/bayer/engines/zok_lowmem.h"
#include "nodes/bayer/engines/zok_mix_lowmem.h"
#include "nodes/bayer/engines/zok_sharp.h"
#include "support/BenchImages.h"

namespace {

// A reference to the counter the counting operator new increments, so differences between two
// loads give allocations made in between.
std::atomic<long>& allocationCount = counting_new::allocations;

constexpr uint32_t kWidth = 2880;
constexpr uint32_t kHeight = 1620;

// Smooth colour gradients with noise, sampled through a GRBG filter, 12 bits
// scaled by 16.
const std::vector<uint16_t>& mosaic() {
    // Built once on first use and shared by every benchmark, so each engine sees the same samples.
    static const std::vector<uint16_t> samples = kestrune_bench::grbgMosaic(kWidth, kHeight, 16);
    return samples;
}

struct Frame {
    // storage is sized to four before any pointer into it is taken, so the plane pointers never
    // move. Plane 0 is a copy of the mosaic and the three output planes are zeroed buffers of the
    // same size.
    Frame() : storage(4) {
        DebayerPlane* planes[] = {&bayer, &red, &green, &blue};
        for (int i = 0; i < 4; ++i) {
            storage[i] = i == 0 ? mosaic() : std::vector<uint16_t>(mosaic().size());
            planes[i]->data = storage[i].data();
            planes[i]->width = kWidth;
            planes[i]->height = kHeight;
            // The stride is in bytes: two per 16-bit sample with no row padding.
            planes[i]->stride = 2 * kWidth;
        }
    }
    std::vector<std::vector<uint16_t>> storage;
    DebayerPlane bayer, red, green, blue;
};

constexpr uint32_t kThreshold = 64;

// Reports allocations averaged over the timed iterations only.
void countAllocations(benchmark::State& state, int64_t before) {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocationCount.load() - before) /
                           static_cast<double>(state.iterations()));
}

// init + run(1, 1) as the debayering node calls them; the first call warms
// the buffers and tables.
template <class Setup>
void runWarm(benchmark::State& state, Setup frame_once) {
    Frame frame;
    // The untimed first call warms the engine and also checks that init succeeds; the benchmark
    // stops here with an error otherwise.
    if (!frame_once(frame)) {
        state.SkipWithError("init failed");
        return;
    }
    // Counting starts after the warm call, so only allocations made by repeated calls are
    // reported.
    const int64_t before = allocationCount.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame_once(frame));
        benchmark::ClobberMemory();
    }
    countAllocations(state, before);
}

void BM_OpenCvBilinear(benchmark::State& state) {
    cv::setNumThreads(1);
    // The Mat wraps the shared mosaic without copying it.
    const cv::Mat bayer(kHeight, kWidth, CV_16UC1, const_cast<uint16_t*>(mosaic().data()));
    cv::Mat rgb;
    // The untimed call allocates rgb, so the timed calls reuse it.
    cv::demosaicing(bayer, rgb, cv::COLOR_BayerGB2RGB);
    const int64_t before = allocationCount.load();
    for (auto _ : state) {
        cv::demosaicing(bayer, rgb, cv::COLOR_BayerGB2RGB);
        benchmark::DoNotOptimize(rgb.data);
    }
    countAllocations(state, before);
}
BENCHMARK(BM_OpenCvBilinear)->Unit(benchmark::kMillisecond);

template <class Engine>
void runLowmem(benchmark::State& state, uint8_t internal, uint8_t variant) {
    Engine engine;
    // Each iteration repeats init, then sets variant, then runs with the arguments (1, 1).
    runWarm(state, [&](Frame& f) {
        if (!engine.init(&f.bayer, &f.red, &f.green, &f.blue, 0, internal, 0, 16, kThreshold)) {
            return false;
        }
        engine.variant = variant;
        engine.run(1, 1);
        return true;
    });
}

void BM_Zok1A(benchmark::State& state) {
    runLowmem<zok_lowmem>(state, 1, 0);
}
BENCHMARK(BM_Zok1A)->Unit(benchmark::kMillisecond);

void BM_Zok1B(benchmark::State& state) {
    runLowmem<zok_lowmem>(state, 1, 1);
}
BENCHMARK(BM_Zok1B)->Unit(benchmark::kMillisecond);

void BM_ZokMix1A(benchmark::State& state) {
    runLowmem<zok_mix_lowmem>(state, 1, 0);
}
BENCHMARK(BM_ZokMix1A)->Unit(benchmark::kMillisecond);

void BM_ZokMix1B(benchmark::State& state) {
    runLowmem<zok_mix_lowmem>(state, 1, 1);
}
BENCHMARK(BM_ZokMix1B)->Unit(benchmark::kMillisecond);

void BM_ZokMix1C(benchmark::State& state) {
    // Unlike the other set-ups, this one passes 0 for internal.
    runLowmem<zok_mix_lowmem>(state, 0, 2);
}
BENCHMARK(BM_ZokMix1C)->Unit(benchmark::kMillisecond);

void BM_ZokSharp(benchmark::State& state) {
    zok_sharp engine;
    runWarm(state, [&](Frame& f) {
        if (!engine.init(&f.bayer, &f.red, &f.green, &f.blue, kThreshold)) {
            return false;
        }
        engine.run(1, 1);
        return true;
    });
}
BENCHMARK(BM_ZokSharp)->Unit(benchmark::kMillisecond);

void BM_ZokHw(benchmark::State& state) {
    zok_hw engine;
    runWarm(state, [&](Frame& f) {
        if (!engine.init(&f.bayer, &f.red, &f.green, &f.blue, 0, 1, 0, 16, kThreshold)) {
            return false;
        }
        engine.run(1, 1);
        return true;
    });
}
BENCHMARK(BM_ZokHw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
