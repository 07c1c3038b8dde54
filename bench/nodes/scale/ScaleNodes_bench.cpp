// The image input, resize, paste and overlay CPU nodes on 2880x1620 3-plane
// 16-bit frames, each against its baseline in the same run: a memcpy of the
// frame, three direct Resample calls, a memcpy of the paste's output and a
// plain blending loop into a ready buffer. "allocations" counts operator new
// per warm ImageInput frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "SarthIP/Resample.h"
#include "core/MemAllocator.h"
#include "core/tests/support/CountingOperatorNew.h"
#include "framework/NodeImgProcRoot.h"
#include "nodes/input/ImageInput.h"
#include "nodes/resize/NodeImgProcResize.h"
#include "nodes/paste/OverlayNodes.h"
#include "nodes/paste/PasteNodes.h"
#include "support/BenchNodes.h"

namespace {

// Aliases the counting operator new's counter; BM_ImageInputProcess reads it just before and just
// after each timed process call and adds the difference.
std::atomic<long>& newCalls = counting_new::allocations;

using Image = NodePortOutImg::Image;

// One frame is 3 planes of 1620 x 2880 samples, that is 13,996,800 samples or 27,993,600 bytes at
// two bytes each.
constexpr int32_t kRows = 1620;
constexpr int32_t kCols = 2880;

using kestrune_bench::Source;

// Fills all three planes from one linear congruential sequence started at seed, so a given seed
// always yields the same picture; seeds 7 and 11 give the two different overlay inputs.
Image benchImage(int32_t rows, int32_t cols, uint32_t seed) {
    Image image(3, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    uint32_t state = seed;
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t r = 0; r < rows; ++r) {
            unsigned short* row = image.color(c).row(r);
            for (int32_t x = 0; x < cols; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, so the state never overflows into
                // undefined behaviour.
                state = state * 1664525u + 1013904223u;
                // Keeps the high 16 bits of the state, which vary more from step to step than the
                // low bits of such a generator.
                row[x] = static_cast<unsigned short>(state >> 16);
            }
        }
    }
    return image;
}

// A flat buffer sized for one whole 3-plane frame, handed to ImageInput as its input pointer.
std::vector<unsigned short> frameBuffer() {
    std::vector<unsigned short> buffer(static_cast<size_t>(3) * kRows * kCols);
    for (size_t i = 0; i < buffer.size(); ++i) {
        // The product is taken in size_t and cut to 16 bits after the shift, so neighbouring
        // samples differ instead of forming a ramp.
        buffer[i] = static_cast<unsigned short>(i * 2654435761u >> 16);
    }
    return buffer;
}

// ---- ImageInput ----

void BM_MemcpyOfTheFrame(benchmark::State& state) {
    const std::vector<unsigned short> from = frameBuffer();
    std::vector<unsigned short> to(from.size());
    for (auto _ : state) {
        // Each iteration copies the full 27,993,600 bytes; ClobberMemory keeps the compiler from
        // dropping the copy as unused.
        std::memcpy(to.data(), from.data(), from.size() * sizeof(unsigned short));
        benchmark::ClobberMemory();
    }
    // Reporting bytes lets the memcpy's throughput serve as the memory-speed reference for
    // ImageInput's time.
    state.SetBytesProcessed(state.iterations() * int64_t(from.size() * sizeof(unsigned short)));
}
BENCHMARK(BM_MemcpyOfTheFrame)->Unit(benchmark::kMicrosecond);

void BM_ImageInputProcess(benchmark::State& state) {
    std::vector<unsigned short> buffer = frameBuffer();
    ImageInputCpuNode node(ElementIdHashedString("ImageInput", "ImageInput"),
                           Brovik::ImgAlignment(), nullptr);
    // buffer outlives every use of this array, so the pointer sent with setInputImage stays valid
    // for all iterations.
    const NamedValue messages[] = {{"setWidth", kCols},
                                   {"setHeight", kRows},
                                   {"setColorPlanes", 3},
                                   {"setInputImage", buffer.data()}};
    for (const NamedValue& message : messages) {
        static_cast<void>(node.receiveMsg(message));
    }
    // One untimed frame before the loop, so the allocation count covers only warm frames.
    node.process(&node.outPort, nullptr);
    uint64_t allocations = 0;
    for (auto _ : state) {
        // The handler sends all four values for every frame.
        for (const NamedValue& message : messages) {
            static_cast<void>(node.receiveMsg(message));
        }
        // The counter is read around process alone, so allocations made inside receiveMsg are not
        // counted.
        const uint64_t before = newCalls.load(std::memory_order_relaxed);
        node.process(&node.outPort, nullptr);
        allocations += newCalls.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(node.outPort.image.color(2).data());
    }
    // kAvgIterations divides the total by the iteration count, giving allocations per frame.
    state.counters["allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImageInputProcess)->Unit(benchmark::kMicrosecond);

// ---- ResampleByScale 2/3, bilinear ----

void BM_ThreeDirectResamples(benchmark::State& state) {
    const Image input = benchImage(kRows, kCols, 3);
    // The output is 1080 x 1920, since 1620 * 2 / 3 = 1080 and 2880 * 2 / 3 = 1920.
    Image output(3, kRows * 2 / 3, kCols * 2 / 3, Brovik::ImgAlignment(),
                 Oxel::Memory::StandardMemAllocator());
    // The integer division comes first, so both factors are exact output-over-input ratios, 1080 /
    // 1620 and 1920 / 2880.
    const double scaleY = double(kRows * 2 / 3) / kRows;
    const double scaleX = double(kCols * 2 / 3) / kCols;
    for (auto _ : state) {
        for (int32_t c = 0; c < 3; ++c) {
            // The isError result is only passed to DoNotOptimize so the call is kept; errors are
            // not checked.
            benchmark::DoNotOptimize(
                Brovik::Resample(output.color(c), input.color(c), scaleY, scaleX, 0.0, 0.0, 0)
                    .isError());
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ThreeDirectResamples)->Unit(benchmark::kMillisecond)->UseRealTime();

// What three plane threads can give on this machine at the moment.
void BM_ThreeDirectResamplesOnThreeThreads(benchmark::State& state) {
    const Image input = benchImage(kRows, kCols, 3);
    Image output(3, kRows * 2 / 3, kCols * 2 / 3, Brovik::ImgAlignment(),
                 Oxel::Memory::StandardMemAllocator());
    const double scaleY = double(kRows * 2 / 3) / kRows;
    const double scaleX = double(kCols * 2 / 3) / kCols;
    for (auto _ : state) {
        // Threads are created and joined inside each iteration, so their start-up cost is part of
        // the measured time.
        std::vector<std::thread> threads;
        for (int32_t c = 0; c < 3; ++c) {
            // c is captured by value, so each thread keeps its own plane index; each thread writes
            // only its own output plane.
            threads.emplace_back([&, c] {
                benchmark::DoNotOptimize(
                    Brovik::Resample(output.color(c), input.color(c), scaleY, scaleX, 0.0, 0.0, 0)
                        .isError());
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        benchmark::ClobberMemory();
    }
}
// Real time is required here, because the main thread's CPU time would leave out the work done in
// the three threads.
BENCHMARK(BM_ThreeDirectResamplesOnThreeThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleByScale(benchmark::State& state) {
    NodeImgProcResize node(ElementIdHashedString("ResampleByScale", "bench"),
                           Brovik::ImgAlignment(), nullptr, false);
    static_cast<void>(node.receiveMsg(NamedValue("setScaleFractionNumerator", 2)));
    static_cast<void>(node.receiveMsg(NamedValue("setScaleFractionDenominator", 3)));
    // The thread count comes from the benchmark argument, run as 1 and as 8.
    static_cast<void>(
        node.receiveMsg(NamedValue("setNumCpuThreads", static_cast<int>(state.range(0)))));
    Source source;
    const Image image = benchImage(kRows, kCols, 3);
    source.outPort.setImage(image);
    // The node reads its input through this connection to source's port.
    node.inPort.connect(&source.outPort);
    for (auto _ : state) {
        node.process(nullptr, nullptr);
        benchmark::DoNotOptimize(node.outPort.image.color(0).data());
    }
    // source is declared after node and so is destroyed first; clearing the link keeps node's port
    // from holding a pointer to a destroyed port.
    node.inPort.connectedPort = nullptr;
}
BENCHMARK(BM_ResampleByScale)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Paste of 1920x1080 into 2048x1152 ----

void BM_MemcpyOfThePasteOutput(benchmark::State& state) {
    // 3 x 2048 x 1152 = 7,077,888 samples, the size of the paste's output frame.
    const size_t samples = size_t(3) * 2048 * 1152;
    const std::vector<unsigned short> from(samples, 9);
    std::vector<unsigned short> to(samples);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), samples * sizeof(unsigned short));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyOfThePasteOutput)->Unit(benchmark::kMicrosecond);

void BM_Paste(benchmark::State& state) {
    PasteCpuNode node(ElementIdHashedString("Paste", "bench"), Brovik::ImgAlignment(), nullptr);
    // 64 = (2048 - 1920) / 2 and 36 = (1152 - 1080) / 2.
    for (const NamedValue& message : {NamedValue("setXSize", 2048), NamedValue("setYSize", 1152),
                                      NamedValue("setXOffset", 64), NamedValue("setYOffset", 36)}) {
        static_cast<void>(node.receiveMsg(message));
    }
    Source source;
    // Rows come first: a 1080-row, 1920-column input.
    const Image image = benchImage(1080, 1920, 5);
    source.outPort.setImage(image);
    node.inPort.connect(&source.outPort);
    for (auto _ : state) {
        node.process(nullptr, nullptr);
        benchmark::DoNotOptimize(node.outPort.image.color(0).data());
    }
    node.inPort.connectedPort = nullptr;
}
BENCHMARK(BM_Paste)->Unit(benchmark::kMicrosecond);

// ---- Overlay of two frames at 50 % ----

void BM_PlainBlendLoop(benchmark::State& state) {
    const Image image0 = benchImage(kRows, kCols, 7);
    const Image image1 = benchImage(kRows, kCols, 11);
    Image output(3, kRows, kCols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    const double b = 0.5;
    for (auto _ : state) {
        for (int32_t c = 0; c < 3; ++c) {
            for (int32_t r = 0; r < kRows; ++r) {
                const unsigned short* s0 = image0.color(c).row(r);
                const unsigned short* s1 = image1.color(c).row(r);
                unsigned short* to = output.color(c).row(r);
                for (int32_t x = 0; x < kCols; ++x) {
                    // Adding 0.5 before truncation rounds to nearest: s1 = 3 and s0 = 4 give 1.5 +
                    // 2 + 0.5 = 4. The largest result, 65535.5, still truncates to 65535.
                    to[x] = static_cast<unsigned short>(s1[x] * b + s0[x] * (1.0 - b) + 0.5);
                }
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainBlendLoop)->Unit(benchmark::kMillisecond);

void BM_Overlay(benchmark::State& state) {
    OverlayCpuNode node(ElementIdHashedString("Overlay", "bench"), Brovik::ImgAlignment(), nullptr);
    Source source0;
    Source source1;
    const Image image0 = benchImage(kRows, kCols, 7);
    const Image image1 = benchImage(kRows, kCols, 11);
    source0.outPort.setImage(image0);
    source1.outPort.setImage(image1);
    node.inPort0.connect(&source0.outPort);
    node.inPort1.connect(&source1.outPort);
    for (auto _ : state) {
        node.process(nullptr, nullptr);
        benchmark::DoNotOptimize(node.outPort.image.color(0).data());
    }
    // As in BM_ResampleByScale, both links are cleared before the sources, declared later, are
    // destroyed.
    node.inPort0.connectedPort = nullptr;
    node.inPort1.connectedPort = nullptr;
}
BENCHMARK(BM_Overlay)->Unit(benchmark::kMillisecond);

}  // namespace
