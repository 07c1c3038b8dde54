// A whole `read` of one 2880x1620 writer frame at default settings (3.0,
// "ZOK-OXEL-mix-1B", downscale 1.4) at 1, 2 and 8 decoder threads, beside
// OpenCV's bilinear demosaic of the same 16-bit GRBG mosaic at the same thread
// count. "allocs" counts heap allocations per warm frame, the memory pool's own
// heap requests included. After the runs a table gives the decode's time over
// OpenCV's at each count and the parallel efficiency t1 / (8 t8), and a second
// one the same figures per graph node and for the rest of a read (header,
// unpacking, graph set-up, the copy into the caller's record).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "FrameWriter.h"
#include "api/OxelInternalImageHandler.h"
#include "api/ZariRarDecoder.h"
#include "core/MemAllocator.h"
#include "core/tests/support/CountingOperatorNew.h"
#include "support/CollectingReporter.h"

namespace {

std::atomic<long>& allocationCount = counting_new::allocations;

constexpr uint32_t kWidth = 2880;
constexpr uint32_t kHeight = 1620;
const int kThreadCounts[] = {1, 2, 8};

KestruneFrames::FrameSpec frameSpec() {
    KestruneFrames::FrameSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.scene = KestruneFrames::Scene::ZonePlate;
    return spec;
}

const std::vector<uint8_t>& frame() {
    static const std::vector<uint8_t> bytes = KestruneFrames::writeFrame(frameSpec());
    return bytes;
}

void countAllocations(benchmark::State& state, int64_t allocations) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) /
                                                  static_cast<double>(state.iterations()));
}

void openCvBilinear(benchmark::State& state, int threads) {
    cv::setNumThreads(threads);
    std::vector<uint16_t> samples = KestruneFrames::renderMosaic(frameSpec());
    const cv::Mat bayer(kHeight, kWidth, CV_16UC1, samples.data());
    cv::Mat rgb;
    cv::demosaicing(bayer, rgb, cv::COLOR_BayerGB2RGB);
    const int64_t before = allocationCount.load();
    for (auto _ : state) {
        cv::demosaicing(bayer, rgb, cv::COLOR_BayerGB2RGB);
        benchmark::DoNotOptimize(rgb.data);
    }
    countAllocations(state, allocationCount.load() - before);
}

// The decoder with its graph's node times in reach.
class TimedDecoder : public ZariRar::ZariRarImageDecoder {
public:
    const std::vector<Graph::NodeTime>* nodeTimes() {
        if (!handler || handler->renderManager().processorCount() == 0) {
            return nullptr;
        }
        return &handler->renderManager().getProcessor(0)->getGraph().nodeTimes;
    }
};

// Seconds per frame by node text, and of whole reads, per thread count.
struct FrameParts {
    std::map<std::string, double> nodes;
    std::vector<std::string> order;
    double reads = 0.0;
    int64_t frames = 0;
};
std::map<int, FrameParts> frameParts;

void addFrameParts(FrameParts& parts, const std::vector<Graph::NodeTime>& times) {
    for (const Graph::NodeTime& time : times) {
        auto [entry, added] = parts.nodes.emplace(time.node, 0.0);
        if (added) {
            parts.order.push_back(time.node);
        }
        entry->second += time.seconds;
    }
}

void decode(benchmark::State& state, int threads) {
    const std::vector<uint8_t>& bytes = frame();
    TimedDecoder decoder;
    decoder.setNumCpus(threads);
    const ZariRar::ZariRarDecoderSettings settings;
    ZariRar::ErrorValue result = decoder.setup(settings);
    ZariRar::RgbImageData rgb;
    // Warm-up: the first frames size the buffers, and a pool worker makes its
    // scratch room the first time it takes a stripe of a kind, which may be
    // late. Frames until eight in a row allocate nothing, at most 64.
    for (int warm = 0, clean = 0; warm < 64 && clean < 8 && !result.isError(); ++warm) {
        const int64_t before = allocationCount.load();
        result = decoder.read(rgb, bytes.data(), bytes.size());
        clean = allocationCount.load() == before ? clean + 1 : 0;
    }
    if (result.isError()) {
        state.SkipWithError(result.getMsg());
        return;
    }
    int64_t allocations = 0;
    FrameParts parts;
    for (auto _ : state) {
        const int64_t before = allocationCount.load();
        const auto start = std::chrono::steady_clock::now();
        result = decoder.read(rgb, bytes.data(), bytes.size());
        const std::chrono::duration<double> read = std::chrono::steady_clock::now() - start;
        allocations += allocationCount.load() - before;
        if (result.isError()) {
            state.SkipWithError(result.getMsg());
            return;
        }
        auto* written = rgb.channelData(0).data;
        benchmark::DoNotOptimize(written);
        state.PauseTiming();
        if (const std::vector<Graph::NodeTime>* times = decoder.nodeTimes()) {
            addFrameParts(parts, *times);
        }
        parts.reads += read.count();
        ++parts.frames;
        state.ResumeTiming();
    }
    countAllocations(state, allocations);
    // The last run of a repetition stands for the count.
    frameParts[threads] = std::move(parts);
}

std::string openCvName(int threads) {
    return "OpenCvBilinear/threads:" + std::to_string(threads) + "/real_time";
}
std::string decodeName(int threads) {
    return "Decode/threads:" + std::to_string(threads) + "/real_time";
}

void printSummary(const std::map<std::string, double>& times) {
    auto find = [&](const std::string& name) {
        const auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    };
    std::printf("\n%-26s %8s %8s %8s %12s\n", "", "1", "2", "8", "t1/(8 t8)");
    std::printf("%-26s", "decode / OpenCV");
    for (int threads : kThreadCounts) {
        const double base = find(openCvName(threads));
        const double t = find(decodeName(threads));
        std::printf(" %8.2f", base > 0 && t > 0 ? t / base : 0.0);
    }
    const double t1 = find(decodeName(1));
    const double t8 = find(decodeName(8));
    std::printf(" %12.2f\n", t1 > 0 && t8 > 0 ? t1 / (8 * t8) : 0.0);
    const double o1 = find(openCvName(1));
    const double o8 = find(openCvName(8));
    std::printf("%-26s %8s %8s %8s %12.2f\n", "OpenCV", "", "", "",
                o1 > 0 && o8 > 0 ? o1 / (8 * o8) : 0.0);
}

// Milliseconds per frame of each node at each count, and the rest of a read.
void printFrameParts() {
    const auto one = frameParts.find(1);
    if (one == frameParts.end() || one->second.frames == 0) {
        return;
    }
    auto perFrame = [](int threads, const std::string* node) {
        const auto found = frameParts.find(threads);
        if (found == frameParts.end() || found->second.frames == 0) {
            return 0.0;
        }
        const FrameParts& parts = found->second;
        double seconds = parts.reads;
        if (node != nullptr) {
            const auto entry = parts.nodes.find(*node);
            seconds = entry == parts.nodes.end() ? 0.0 : entry->second;
        } else {
            for (const auto& entry : parts.nodes) {
                seconds -= entry.second;
            }
        }
        return 1000.0 * seconds / static_cast<double>(parts.frames);
    };
    std::printf("\n%-44s %8s %8s %8s %12s\n", "ms per frame", "1", "2", "8", "t1/(8 t8)");
    auto row = [&](const std::string& label, const std::string* node) {
        std::printf("%-44s", label.substr(0, 44).c_str());
        for (int threads : kThreadCounts) {
            std::printf(" %8.2f", perFrame(threads, node));
        }
        const double t1 = perFrame(1, node);
        const double t8 = perFrame(8, node);
        std::printf(" %12.2f\n", t1 > 0 && t8 > 0 ? t1 / (8 * t8) : 0.0);
    };
    for (const std::string& node : one->second.order) {
        row(node, &node);
    }
    row("outside the graph", nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Oxel::Memory::setHeapAllocateFunction(&counting_new::heapAllocate);
    for (int threads : kThreadCounts) {
        benchmark::RegisterBenchmark(
            ("OpenCvBilinear/threads:" + std::to_string(threads)).c_str(),
            [threads](benchmark::State& state) { openCvBilinear(state, threads); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (int threads : kThreadCounts) {
        benchmark::RegisterBenchmark(("Decode/threads:" + std::to_string(threads)).c_str(),
                                     [threads](benchmark::State& state) { decode(state, threads); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    kestrune_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter.times);
    printFrameParts();
    benchmark::Shutdown();
    return 0;
}
