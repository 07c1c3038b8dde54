// Every debayer operation the CPU node selects, and both HighSpeed engines with
// their default settings, on one 2880x1620 GRBG mosaic of 12-bit values scaled
// to 16 bits, in one thread, beside OpenCV's bilinear demosaic of the same
// mosaic. "allocs" counts heap allocations per warm call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "SarthIP/img.h"
#include "core/MemAllocator.h"
#include "core/tests/support/CountingOperatorNew.h"
#include "nodes/bayer/engines/DeBayer16.h"
#include "nodes/bayer/engines/DebayerHighSpeedA.h"
#include "nodes/bayer/engines/DebayerHighSpeedACam.h"
#include "nodes/bayer/engines/DebayerNearestRel12bitOrig.h"
#include "support/BenchImages.h"

namespace {

// The program-wide counter from the counting operator new; each benchmark subtracts a reading
// taken after its untimed first call.
std::atomic<long>& allocationCount = counting_new::allocations;

using Image = Brovik::img<unsigned short>;

constexpr int32_t kWidth = 2880;
constexpr int32_t kHeight = 1620;

// Both live for the whole program; the engine's methods are called from lambdas without captures,
// so it sits at file scope.
const Oxel::Memory::StandardMemAllocator heap;
const DeBayer<16> engine;

// Smooth colour gradients with noise, sampled through a GRBG filter, 12 bits
// scaled by 16.
const Image& mosaic() {
    // A function-local static: built once on first use and shared by every benchmark. No benchmark
    // writes to it, since runInPlace works on a copy.
    static const Image image = kestrune_bench::grbgMosaicImage(kWidth, kHeight, 16, heap);
    return image;
}

// Allocations since `before` over the iteration count; 6 allocations over 3 iterations gives 2.
void countAllocations(benchmark::State& state, int64_t before) {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocationCount.load() - before) /
                           static_cast<double>(state.iterations()));
}

void BM_OpenCvBilinear(benchmark::State& state) {
    // One OpenCV thread to match the single-threaded engines; counting_new::heapAllocate is set as
    // Oxel's heap allocate function.
    cv::setNumThreads(1);
    Oxel::Memory::setHeapAllocateFunction(&counting_new::heapAllocate);
    const Image& in = mosaic();
    // Wraps the mosaic's plane without copying, with its stride so each row starts where the image
    // puts it; const_cast only because cv::Mat takes a non-const pointer.
    const cv::Mat bayer(kHeight, kWidth, CV_16UC1, const_cast<unsigned short*>(in.color(0).data()),
                        in.color(0).stride());
    cv::Mat rgb;
    // The untimed call sizes `rgb`, so the timed calls reuse its buffer.
    cv::demosaicing(bayer, rgb, cv::COLOR_BayerGB2RGB);
    const int64_t before = allocationCount.load();
    for (auto _ : state) {
        cv::demosaicing(bayer, rgb, cv::COLOR_BayerGB2RGB);
        benchmark::DoNotOptimize(rgb.data);
    }
    countAllocations(state, before);
}
BENCHMARK(BM_OpenCvBilinear)->Unit(benchmark::kMillisecond);

// In place on a work image whose planes start as the mosaic.
void runInPlace(benchmark::State& state, const std::function<ErrorValue(Image&)>& method) {
    // Every method here overwrites the work image, so all 3 planes are reset to the mosaic before
    // each call, untimed.
    Image work(3, kHeight, kWidth, Brovik::ImgAlignment(), heap);
    auto reset = [&] {
        for (int32_t k = 0; k < 3; ++k) {
            Brovik::matcopy(work.color(k), mosaic().color(0));
        }
    };
    reset();
    if (method(work).isError()) {
        state.SkipWithError("operation failed");
        return;
    }
    const int64_t before = allocationCount.load();
    int64_t resetAllocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t resetStart = allocationCount.load();
        reset();
        // Allocations during the reset are summed and added to `before`, so only the method's own
        // count: before 100, 5 in resets, counter at 105 gives 0.
        resetAllocations += allocationCount.load() - resetStart;
        state.ResumeTiming();
        benchmark::DoNotOptimize(method(work));
    }
    countAllocations(state, before + resetAllocations);
}

void BM_Q50(benchmark::State& state) {
    runInPlace(state, [](Image& i) { return engine.DebayerQ50(i, 128, false); });
}
BENCHMARK(BM_Q50)->Unit(benchmark::kMillisecond);

void BM_NearestRel(benchmark::State& state) {
    runInPlace(state, [](Image& i) { return engine.DebayerNearestRel(i, 128); });
}
BENCHMARK(BM_NearestRel)->Unit(benchmark::kMillisecond);

void BM_NearestRelFast(benchmark::State& state) {
    runInPlace(state, [](Image& i) { return engine.DebayerNearestRelFast(i, 128); });
}
BENCHMARK(BM_NearestRelFast)->Unit(benchmark::kMillisecond);

void BM_NearestRel12bitOrig(benchmark::State& state) {
    // The node hands it samples scaled to 16 bits, so its limit is 65535.
    runInPlace(state, [](Image& i) { return DebayerNearestRel12bitOrig(i, 128, 65535); });
}
BENCHMARK(BM_NearestRel12bitOrig)->Unit(benchmark::kMillisecond);

void runToOutput(benchmark::State& state, int32_t rows, int32_t cols,
                 const std::function<ErrorValue(Image&, const Image&)>& method) {
    // The output is allocated once at the size the method writes; the half-size methods get 810
    // rows by 1440 columns.
    Image output(3, rows, cols, Brovik::ImgAlignment(), heap);
    if (method(output, mosaic()).isError()) {
        state.SkipWithError("operation failed");
        return;
    }
    const int64_t before = allocationCount.load();
    for (auto _ : state) {
        // The same output image is reused, so a warm call that allocates nothing shows 0 allocs.
        benchmark::DoNotOptimize(method(output, mosaic()));
    }
    countAllocations(state, before);
}

void BM_Bilinear(benchmark::State& state) {
    runToOutput(state, kHeight / 2, kWidth / 2, [](Image& o, const Image& m) {
        return engine.DebayerBilinearHalf(o, m, 1.0, 1.0, 1.0, 0);
    });
}
BENCHMARK(BM_Bilinear)->Unit(benchmark::kMillisecond);

void BM_Separate(benchmark::State& state) {
    runToOutput(state, kHeight / 2, kWidth / 2, [](Image& o, const Image& m) {
        return engine.DebayerSeparateHalf(o, m, 1.0, false);
    });
}
BENCHMARK(BM_Separate)->Unit(benchmark::kMillisecond);

void BM_VerySimple(benchmark::State& state) {
    runToOutput(state, kHeight, kWidth,
                [](Image& o, const Image& m) { return engine.DebayerVerySimple(o, m); });
}
BENCHMARK(BM_VerySimple)->Unit(benchmark::kMillisecond);

// As the node does it: size the (reused) record, copy the rows in, prepare, process.
template <typename Engine>
void runHighSpeed(benchmark::State& state, Engine& record) {
    // Each frame resizes the record, copies all 1620 rows in and then prepares and processes, so
    // the timed figure includes the row copy; false comes only from a setSize error.
    const Image& in = mosaic();
    auto frame = [&] {
        if (record.setSize(kWidth, kHeight).isError()) {
            return false;
        }
        for (int32_t r = 0; r < kHeight; ++r) {
            const unsigned short* row = in.color(0).row(r);
            record.setInputRow(r, row);
        }
        record.prepare();
        record.process();
        return true;
    };
    // The first frame is untimed and leaves the record sized, so warm frames show whether setSize
    // allocates again.
    if (!frame()) {
        state.SkipWithError("no memory for the record");
        return;
    }
    const int64_t before = allocationCount.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame());
    }
    countAllocations(state, before);
}

void BM_HighSpeedA(benchmark::State& state) {
    Debayer_HighSpeed_A record;
    record.setTabs(8);
    runHighSpeed(state, record);
}
BENCHMARK(BM_HighSpeedA)->Unit(benchmark::kMillisecond);

void BM_HighSpeedACam(benchmark::State& state) {
    Debayer_HighSpeed_A_Cam record;
    runHighSpeed(state, record);
}
BENCHMARK(BM_HighSpeedACam)->Unit(benchmark::kMillisecond);

}  // namespace
