// The downscaling engines on a 2880x1620 frame of three 16-bit planes, each
// beside cv::resize of the same planes to the same size with the same thread
// count: one thread with the planes strategy, eight with stripes (three for
// the 3:2 engine), on the shared pool of a thread group as the decoder runs
// them. At 1:1 INTER_AREA is a plain copy, the engine still filters. The
// counter allocs/frame counts heap requests (malloc and operator new) per warm
// frame.
//
// The nodes beside them: "DownScale" at 1.4 with the bare 45:32 engine under
// the same settings, and the reference filter ("DownScale" method 10,
// "DownScale32") beside single-threaded INTER_AREA to the same size. The
// nodes run with the log's levels off, as a host runs them.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "framework/NodeImgProcRoot.h"
#include "nodes/scale/DownScale32CpuNode.h"
#include "nodes/scale/DownScaleCpuNode.h"
#include "nodes/scale/engines/DownScale3to2.h"
#include "nodes/scale/engines/DownSampleXtoY.h"
#include "support/BenchImages.h"
#include "support/BenchNodes.h"

// Every heap request of the process passes here; operator new ends in malloc.
extern "C" void* __libc_malloc(size_t size);
// Declared by hand so that the wrappers below can reach the C library's own allocators instead of
// calling themselves.
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

namespace {
// Counts calls, not bytes; free is not wrapped. Relaxed order is enough, since pool threads only
// add to it and the total is read after the frames.
std::atomic<int64_t> gHeapRequests{0};
}  // namespace

// Defining malloc here replaces the C library's symbol for the whole process, so requests from
// engine threads and OpenCV are counted too.
extern "C" void* malloc(size_t size) {
    gHeapRequests.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    gHeapRequests.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// Every realloc counts as one request, whether it grows, shrinks or receives a null block.
extern "C" void* realloc(void* block, size_t size) {
    gHeapRequests.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

namespace {

using Image = Brovik::img<unsigned short>;
using Engine = DownSampleXtoYBase<unsigned short>;

constexpr int32_t kWidth = 2880;
constexpr int32_t kHeight = 1620;
// Engines and nodes name this group, so they share one pool, as the decoder runs them.
const char* const kThreadGroup = "downscale-bench";

const Oxel::Memory::StandardMemAllocator& heap() {
    static const Oxel::Memory::StandardMemAllocator allocator;
    return allocator;
}

// Built on the first call; that call falls in a warm-up frame or before timing, so its allocations
// never reach the counter.
const Image& frame() {
    static const Image image = kestrune_bench::noisyGradientImage(3, kHeight, kWidth, heap());
    return image;
}

// Runs frame after frame and reports the heap requests per warm frame.
void timeFrames(benchmark::State& state, const std::function<void()>& runFrame) {
    // The warm-up frame, untimed and uncounted, takes first-use allocations such as output planes
    // and tables.
    runFrame();
    const int64_t before = gHeapRequests.load();
    for (auto _ : state) {
        runFrame();
    }
    const int64_t requests = gHeapRequests.load() - before;
    // std::max guards the division when no iteration ran.
    state.counters["allocs/frame"] = static_cast<double>(requests) /
                                     static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

// The name goes into benchmark names and marks the default ratio; make builds a fresh engine for
// each benchmark.
struct Ratio {
    const char* name;
    std::function<std::unique_ptr<Engine>()> make;
};

// Kept in a function-local static, so the references the registration lambdas capture stay valid;
// registerNodes relies on 45:32 being first.
const std::vector<Ratio>& ratios() {
    static const std::vector<Ratio> all = {
        {"45:32", [] { return std::make_unique<DownSample45to32>(); }},
        {"1:1", [] { return std::make_unique<DownSample1to1>(); }},
        {"3:2", [] { return std::make_unique<DownSample3to2>(); }},
        {"7:5", [] { return std::make_unique<DownSample7to5>(); }},
        {"5:4", [] { return std::make_unique<DownSample5to4>(); }},
        {"2:1", [] { return std::make_unique<DownSample2to1>(); }},
        {"3:1", [] { return std::make_unique<DownSample3to1>(); }},
        {"15:4", [] { return std::make_unique<DownSample15to4>(); }},
        {"8:5", [] { return std::make_unique<DownSample8to5>(); }},
        {"5:3", [] { return std::make_unique<DownSample5to3>(); }},
        {"7:4", [] { return std::make_unique<DownSample7to4>(); }},
        {"16:9", [] { return std::make_unique<DownSample16to9>(); }},
        {"9:5", [] { return std::make_unique<DownSample9to5>(); }},
    };
    return all;
}

void fixedRatio(benchmark::State& state, const Ratio& ratio, int32_t threads, int32_t taps,
                int32_t limit) {
    std::unique_ptr<Engine> engine = ratio.make();
    // The || stops at the first setting refused; one thread uses the planes strategy and more use
    // stripes.
    if (engine->setThreadingModel("shared-pthread-pool").isError() ||
        engine->setThreadingStrategy(threads > 1 ? "stripes" : "planes").isError() ||
        engine->setThreadGroupId(kThreadGroup).isError() ||
        engine->setNumThreads(threads).isError()) {
        state.SkipWithError("threading refused");
        return;
    }
    Image output;
    ErrorValue result;
    // The result of the last frame is kept and checked after timing.
    timeFrames(state,
               [&] { result = engine->process(frame(), output, 100, limit, taps, 0, &heap()); });
    if (result.isError()) {
        state.SkipWithError(result.getMsg().c_str());
    }
}

void threeToTwo(benchmark::State& state, int32_t threads) {
    DownScale3to2<unsigned short> engine(heap());
    // This engine is given no threading strategy, only the model, group and thread count.
    if (engine.setThreadingModel("shared-pthread-pool").isError() ||
        engine.setThreadGroupId(kThreadGroup).isError() ||
        engine.setNumThreads(threads).isError()) {
        state.SkipWithError("threading refused");
        return;
    }
    Image output;
    ErrorValue result;
    timeFrames(state, [&] { result = engine.run(frame(), output, 100); });
    if (result.isError()) {
        state.SkipWithError(result.getMsg().c_str());
    }
}

// cv::resize of each plane, viewed in place, into planes kept between frames.
void openCv(benchmark::State& state, int32_t outWidth, int32_t outHeight, int interpolation,
            int32_t threads) {
    // cv::setNumThreads is process-wide, so each OpenCV case sets its own count before it runs.
    cv::setNumThreads(threads);
    const Image& input = frame();
    std::vector<cv::Mat> sources;
    std::vector<cv::Mat> destinations;
    for (int32_t p = 0; p < 3; ++p) {
        const Brovik::matrix<unsigned short>& plane = input.color(p);
        // A cv::Mat built on a data pointer wraps the plane without copying, with the plane's
        // stride as row step; the const_cast is only there because that constructor takes a
        // non-const pointer.
        sources.emplace_back(plane.rows(), plane.cols(), CV_16UC1,
                             const_cast<unsigned short*>(plane.data()), plane.stride());
        // Destinations are allocated once; cv::resize writes into them when size and type already
        // match, so the counter measures resize itself.
        destinations.emplace_back(outHeight, outWidth, CV_16UC1);
    }
    timeFrames(state, [&] {
        for (int32_t p = 0; p < 3; ++p) {
            cv::resize(sources[static_cast<size_t>(p)], destinations[static_cast<size_t>(p)],
                       cv::Size(outWidth, outHeight), 0, 0, interpolation);
        }
    });
}

// Registers our case and INTER_AREA under one name, with INTER_CUBIC too when cubic is set, for
// example "XtoY_45:32_7taps/kestrune/threads:8".
void registerPair(const std::string& name, int32_t outWidth, int32_t outHeight, int32_t threads,
                  const std::function<void(benchmark::State&)>& ours, bool cubic) {
    const std::string suffix = "/threads:" + std::to_string(threads);
    benchmark::RegisterBenchmark((name + "/kestrune" + suffix).c_str(), ours)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/cv_area" + suffix).c_str(),
                                 [=](benchmark::State& state) {
                                     openCv(state, outWidth, outHeight, cv::INTER_AREA, threads);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (cubic) {
        benchmark::RegisterBenchmark((name + "/cv_cubic" + suffix).c_str(),
                                     [=](benchmark::State& state) {
                                         openCv(state, outWidth, outHeight, cv::INTER_CUBIC,
                                                threads);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

// Holds the frame the node under test reads.
using FrameSource = kestrune_bench::Source;

// One node fed with the frame; every message is sent before the first run.
void nodeFrames(benchmark::State& state, NodeImgProcMonadic& node,
                const std::vector<NamedValue>& messages) {
    for (const NamedValue& message : messages) {
        const Node::MsgResult answer = node.receiveMsg(message);
        // Any answer other than Handled skips the case before the logger is touched, so there is
        // nothing to restore.
        if (answer.returnType != Node::Handled) {
            state.SkipWithError(answer.getMsg().c_str());
            return;
        }
    }
    // A host runs with the debug lines off; formatting them is not the node's work.
    BasicLogger::instance()->setAllLevels(false);
    FrameSource source;
    source.outPort.setImage(frame());
    node.inPort.connect(&source.outPort);
    std::string failure;
    timeFrames(state, [&] {
        try {
            // Each frame marks the node dirty so that every timed call is real work and not a
            // repeat of an unchanged frame.
            node.setDirty();
            node.process(nullptr, nullptr);
        } catch (const ErrorValue& error) {
            // The exception is caught inside the frame so timing finishes; the last message is
            // reported afterwards.
            failure = error.getMsg();
        }
    });
    // The source is local to this function while the node outlives it in the caller, so the link
    // is cleared first.
    node.inPort.connectedPort = nullptr;
    // Restores the log levels the frames turned off.
    BasicLogger::instance()->setAllLevels(true);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
    }
}

// The same threading settings as the bare engines, sent as node messages: stripes above one
// thread, planes otherwise.
std::vector<NamedValue> threading(int32_t threads) {
    return {NamedValue("setThreadingModel", std::string("shared-pthread-pool")),
            NamedValue("setThreadingGroupId", std::string(kThreadGroup)),
            NamedValue("setThreadingStrategy", std::string(threads > 1 ? "stripes" : "planes")),
            NamedValue("setNumCpuThreads", static_cast<int>(threads))};
}

void downScaleNode(benchmark::State& state, const std::string& downscale, int method,
                   int32_t threads) {
    DownScaleCpuNode node(ElementIdHashedString("DownScale", "bench"), Brovik::ImgAlignment(),
                          nullptr);
    // The threading messages go first, then the scale setting and the method.
    std::vector<NamedValue> messages = threading(threads);
    messages.emplace_back("setDownScale", downscale);
    messages.emplace_back("setMethod", method);
    nodeFrames(state, node, messages);
}

void downScale32Node(benchmark::State& state) {
    DownScale32CpuNode node(ElementIdHashedString("DownScale32", "bench"), Brovik::ImgAlignment(),
                            nullptr);
    // No messages, so this node runs with its own threading defaults.
    nodeFrames(state, node, {});
}

void registerNodes() {
    // front() is the 45:32 engine, run with 7 taps and limit 200, the same settings as its XtoY
    // case.
    const Ratio& ratio45to32 = ratios().front();
    for (int32_t threads : {1, 8}) {
        const std::string suffix = "/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(
            ("DownScaleNode_1_40/node" + suffix).c_str(),
            [threads](benchmark::State& state) { downScaleNode(state, "1_40", 0, threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("DownScaleNode_1_40/engine" + suffix).c_str(),
                                     [&ratio45to32, threads](benchmark::State& state) {
                                         fixedRatio(state, ratio45to32, threads, 7, 200);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // Method 10 on one thread, beside DownScale32 and a single-threaded INTER_AREA to the same
    // size.
    benchmark::RegisterBenchmark(
        "Reference_3to2/DownScale_method10",
        [](benchmark::State& state) { downScaleNode(state, "1_50", 10, 1); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Reference_3to2/DownScale32", downScale32Node)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Reference_3to2/cv_area/threads:1",
                                 [](benchmark::State& state) {
                                     // Two thirds of each side: 2880*2/3 = 1920 and 1620*2/3 =
                                     // 1080.
                                     openCv(state, kWidth * 2 / 3, kHeight * 2 / 3, cv::INTER_AREA,
                                            1);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Runs during static initialisation, so every case exists before the benchmark library lists and
// runs them.
const bool kRegistered = [] {
    for (const Ratio& ratio : ratios()) {
        std::unique_ptr<Engine> probe = ratio.make();
        // Multiplying before dividing keeps the integer result exact: if getY() is 32 and getX()
        // is 45, 2880*32/45 = 2048 and 1620*32/45 = 1152.
        const int32_t outWidth = kWidth * probe->getY() / probe->getX();
        const int32_t outHeight = kHeight * probe->getY() / probe->getX();
        // Only the default ratio also gets the cubic comparison and a second case with 9 taps and
        // limit 0.
        const bool isDefault = std::string(ratio.name) == "45:32";
        for (int32_t threads : {1, 8}) {
            registerPair(
                std::string("XtoY_") + ratio.name + "_7taps", outWidth, outHeight, threads,
                [&ratio, threads](benchmark::State& state) {
                    fixedRatio(state, ratio, threads, 7, 200);
                },
                isDefault);
            if (isDefault) {
                registerPair(
                    std::string("XtoY_") + ratio.name + "_9taps_limiter", outWidth, outHeight,
                    threads,
                    [&ratio, threads](benchmark::State& state) {
                        fixedRatio(state, ratio, threads, 9, 0);
                    },
                    false);
            }
        }
    }
    // The 3:2 engine runs at 1 and 3 threads into 1920 by 1080.
    for (int32_t threads : {1, 3}) {
        registerPair(
            "DownScale3to2", 1920, 1080, threads,
            [threads](benchmark::State& state) { threeToTwo(state, threads); }, true);
    }
    // The node cases are registered after all engine pairs.
    registerNodes();
    return true;
}();

}  // namespace
