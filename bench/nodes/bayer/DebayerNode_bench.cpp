// The debayering node's process per method on one 2880x1620 GRBG mosaic of
// 12-bit values ("ImageBitDepth" 12; the node scales the input in place, so
// each frame's input is restored untimed), with the pooled allocator and the
// "shared-pthread-pool" model at 1, 2 and 8 threads, beside OpenCV's bilinear
// demosaic at the same thread count. "allocs" counts heap allocations per warm
// frame, the pool's own heap requests included. After the runs a table gives
// each method's time over OpenCV's at the same count and the parallel
// efficiency t1 / (8 t8). The "plane copy" row is the least a full-size method
// moves: the mosaic read once and each sample written to three planes, split
// over the same pool; its 8-thread time bounds what 8 threads can give.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "core/tests/support/CountingOperatorNew.h"
#include "framework/StripedParallelProcessor.h"
#include "nodes/bayer/BayerSensorPlugin.h"
#include "nodes/bayer/NodeImgProcDeBayering.h"
#include "support/BenchImages.h"
#include "support/CollectingReporter.h"
#include "support/BenchNodes.h"

namespace {

// The program-wide allocation counter from the counting operator new; main also routes Oxel's heap
// requests into it.
std::atomic<long>& allocationCount = counting_new::allocations;

using Image = Brovik::img<unsigned short>;

constexpr int32_t kWidth = 2880;
constexpr int32_t kHeight = 1620;
// The thread counts for every registered benchmark and for the summary's columns; the efficiency
// column reads the 1 and 8 results by name, so both must stay here.
const int kThreadCounts[] = {1, 2, 8};

// One pooled allocator for inputs, outputs and every node, so its pool carries over from one
// benchmark to the next.
Oxel::Memory::ManagedMemAllocator pooled;

// The nodes' debug lines would time the logger.
const bool quiet = [] {
    if (BasicLogger* logger = BasicLogger::instance()) {
        logger->setAllLevels(false);
    }
    return true;
}();

// Smooth colour gradients with noise, sampled through a GRBG filter; 12 bits,
// times `scale`.
Image mosaic(uint32_t scale) {
    // mosaic(1) gives 12-bit values for the node, which scales them itself; mosaic(16) gives the
    // scaled samples used by OpenCV and the plane copy.
    return kestrune_bench::grbgMosaicImage(kWidth, kHeight, static_cast<int>(scale), pooled);
}

using kestrune_bench::Producer;

const BayerSensorPlugin& plugin() {
    static const BayerSensorPlugin instance;
    return instance;
}

void countAllocations(benchmark::State& state, int64_t allocations) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) /
                                                  static_cast<double>(state.iterations()));
}

void openCvBilinear(benchmark::State& state, int threads) {
    cv::setNumThreads(threads);
    const Image in = mosaic(16);
    const cv::Mat bayer(kHeight, kWidth, CV_16UC1, const_cast<unsigned short*>(in.color(0).data()),
                        in.color(0).stride());
    cv::Mat rgb;
    cv::demosaicing(bayer, rgb, cv::COLOR_BayerGB2RGB);
    const int64_t before = allocationCount.load();
    for (auto _ : state) {
        cv::demosaicing(bayer, rgb, cv::COLOR_BayerGB2RGB);
        benchmark::DoNotOptimize(rgb.data);
    }
    countAllocations(state, allocationCount.load() - before);
}

void nodeProcess(benchmark::State& state, const std::string& method, int threads, bool border) {
    // `original` keeps the unscaled mosaic; `input` is the copy the node reads through the
    // producer and scales in place.
    const Image original = mosaic(1);
    Image input(1, kHeight, kWidth, Brovik::ImgAlignment(), pooled);
    Brovik::matcopy(input.color(0), original.color(0));
    Producer producer;
    producer.out.setImage(input);
    // The plugin hands back a Node; the cast gives the debayering type, whose inPort and outPort
    // the code below needs.
    std::unique_ptr<NodeImgProcDeBayering> node(
        dynamic_cast<NodeImgProcDeBayering*>(plugin().createCpuNode(
            NodeImgProcDeBayering::kType, ElementIdHashedString("debayering", "bench"),
            Brovik::ImgAlignment(), &pooled)));
    const NamedValue messages[] = {
        NamedValue("DebayerMethod", method),
        NamedValue("ImageBitDepth", 12),
        NamedValue("borderhandling", border),
        NamedValue("setThreadingModel", std::string("shared-pthread-pool")),
        NamedValue("setThreadingGroupId", std::string("debayer-bench")),
        NamedValue("setNumCpuThreads", threads),
    };
    // The messages are sent in order and each must be Handled; a refused one skips the run, naming
    // the message.
    for (const NamedValue& message : messages) {
        if (node->receiveMsg(message).returnType != Node::Handled) {
            state.SkipWithError(("message refused: " + message.name).c_str());
            return;
        }
    }
    node->inPort.connect(&producer.out);
    auto frame = [&] { node->process(&node->outPort, nullptr); };
    // The first frame is untimed and warms the pool and the thread group; a failure comes as a
    // thrown ErrorValue.
    try {
        frame();
    } catch (const ErrorValue& failure) {
        state.SkipWithError(failure.getMsg().c_str());
        return;
    }
    int64_t allocations = 0;
    for (auto _ : state) {
        // The input is restored from `original` while timing is paused, since the last frame
        // scaled it; `before` is read after the copy so its allocations are left out.
        state.PauseTiming();
        Brovik::matcopy(input.color(0), original.color(0));
        const int64_t before = allocationCount.load();
        state.ResumeTiming();
        frame();
        // ClobberMemory keeps the node's writes from being treated as dead, and the allocation
        // delta is taken after it.
        benchmark::ClobberMemory();
        allocations += allocationCount.load() - before;
    }
    countAllocations(state, allocations);
}

// Each mosaic sample written to the three planes of the output.
class PlaneCopy : public StripedParallelProcessor {
public:
    // The stripes split the mosaic's rows, 1620 here, over the group's threads.
    PlaneCopy(const Image& mosaic, Image& planes) : mosaic_(mosaic), planes_(planes) {
        setNumRows(static_cast<uint32_t>(mosaic.rows()));
    }

    // A stripe covers rows firstRow to firstRow + rows - 1; each row is read once and copied to
    // all three planes, the least data movement a full-size method needs.
    ErrorValue processStripe(int32_t firstRow, int32_t rows) override {
        const int32_t cols = mosaic_.cols();
        for (int32_t r = firstRow; r < firstRow + rows; ++r) {
            const unsigned short* from = mosaic_.color(0).row(r);
            for (int32_t k = 0; k < 3; ++k) {
                std::copy(from, from + cols, planes_.color(k).row(r));
            }
        }
        return ErrorValue();
    }

private:
    // Held by reference: the mosaic and the planes must outlive the processor, as planeCopy's
    // locals do.
    const Image& mosaic_;
    Image& planes_;
};

void planeCopy(benchmark::State& state, int threads) {
    const Image in = mosaic(16);
    Image out(3, kHeight, kWidth, Brovik::ImgAlignment(), pooled);
    PlaneCopy copy(in, out);
    // Model, group, thread count, then one untimed run that warms the pool; the first error skips
    // the benchmark.
    for (const ErrorValue& setup :
         {copy.setThreadingModel("shared-pthread-pool"), copy.setThreadGroupId("debayer-bench"),
          copy.setNumThreads(threads), copy.run()}) {
        if (setup.isError()) {
            state.SkipWithError(setup.getMsg().c_str());
            return;
        }
    }
    const int64_t before = allocationCount.load();
    for (auto _ : state) {
        const ErrorValue result = copy.run();
        benchmark::DoNotOptimize(result.isError());
        benchmark::ClobberMemory();
    }
    countAllocations(state, allocationCount.load() - before);
}

// These names must match what the reporter records: the registered name plus "/real_time", which
// UseRealTime adds.
std::string openCvName(int threads) {
    return "OpenCvBilinear/threads:" + std::to_string(threads) + "/real_time";
}
std::string nodeName(const std::string& method, int threads) {
    return "Node/" + method + "/threads:" + std::to_string(threads) + "/real_time";
}

std::string planeCopyName(int threads) {
    return "PlaneCopy/threads:" + std::to_string(threads) + "/real_time";
}

// Missing or zero times print 0.00. The ratio columns divide each time by OpenCV's at the same
// count; the last is t1 / (8 t8), so 80 ms and 12.5 ms give 80 / 100 = 0.80.
void printSummary(const std::map<std::string, double>& times,
                  const std::vector<std::string>& methods) {
    auto find = [&](const std::string& name) {
        const auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    };
    std::printf("\n%-26s %8s %8s %8s %12s\n", "method / OpenCV", "1", "2", "8", "t1/(8 t8)");
    auto printRow = [&](const std::string& label, auto nameOf) {
        std::printf("%-26s", label.c_str());
        for (int threads : kThreadCounts) {
            const double base = find(openCvName(threads));
            const double t = find(nameOf(threads));
            std::printf(" %8.2f", base > 0 && t > 0 ? t / base : 0.0);
        }
        const double t1 = find(nameOf(1));
        const double t8 = find(nameOf(8));
        std::printf(" %12.2f\n", t1 > 0 && t8 > 0 ? t1 / (8 * t8) : 0.0);
    };
    for (const std::string& method : methods) {
        printRow(method, [&](int threads) { return nodeName(method, threads); });
    }
    // The plane copy row uses the same OpenCV baselines, so its 8-thread column bounds the node
    // rows above it.
    printRow("plane copy", planeCopyName);
}

}  // namespace

int main(int argc, char** argv) {
    // Set before any benchmark runs so the pool's heap requests are counted too.
    Oxel::Memory::setHeapAllocateFunction(&counting_new::heapAllocate);
    std::vector<std::string> methods = debayerMethodNames();
    // "Q50+border" is not a node method; it runs Q50 with borderhandling on, under its own name.
    methods.push_back("Q50+border");
    for (int threads : kThreadCounts) {
        benchmark::RegisterBenchmark(
            ("OpenCvBilinear/threads:" + std::to_string(threads)).c_str(),
            [threads](benchmark::State& state) { openCvBilinear(state, threads); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("PlaneCopy/threads:" + std::to_string(threads)).c_str(),
            [threads](benchmark::State& state) { planeCopy(state, threads); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::string& method : methods) {
        const bool border = method == "Q50+border";
        const std::string name = border ? "Q50" : method;
        for (int threads : kThreadCounts) {
            benchmark::RegisterBenchmark(
                ("Node/" + method + "/threads:" + std::to_string(threads)).c_str(),
                [name, threads, border](benchmark::State& state) {
                    nodeProcess(state, name, threads, border);
                })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    // The collecting reporter keeps each run's time by name, which printSummary reads once every
    // benchmark is done.
    kestrune_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter.times, methods);
    benchmark::Shutdown();
    return 0;
}
