// The decoder's sample unpacker on a 2880 x 1620 frame against a plain
// reference loop that takes each sample from the 96-bit group as a number,
// split over the same stripes and threads; and the image handler's own cost
// of a frame over nodes that do nothing (an image input viewing the samples,
// pass nodes viewing it as three colours): the time of a frame,
// "handler_allocs", the heap allocations a warm frame makes, and
// "runtime_allocs", those of the render runtime's graph run within it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <atomic>
#include <new>
#include <string>

#include "api/OxelInternalImageHandler.h"
#include "api/Unpacker.h"
#include "api/tests/support/HandlerFixtures.h"
#include "core/BasicLogger.h"
#include "core/tests/support/CountingOperatorNew.h"
#include "framework/ParallelProcessor.h"
#include "framework/SharedThreadPoolRegistry.h"

namespace {

constexpr int32_t kWidth = 2880;
constexpr int32_t kHeight = 1620;
constexpr int64_t kSamples = int64_t(kWidth) * kHeight;

std::vector<unsigned char> packedFrame() {
    std::vector<unsigned char> bytes(size_t(kSamples) / 8 * 12);
    uint32_t state = 1;
    for (unsigned char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

// Sample i of a group is field (i ^ 1) of the big-endian 96-bit number.
void referenceUnpack(const unsigned char* source, uint16_t* destination, int64_t groups) {
    for (int64_t g = 0; g < groups; ++g) {
        const unsigned char* b = source + 12 * g;
        unsigned __int128 number = 0;
        for (int w = 0; w < 3; ++w) {
            uint32_t word = 0;
            std::memcpy(&word, b + 4 * w, 4);
            number = (number << 32) | word;
        }
        for (int i = 0; i < 8; ++i) {
            const int field = i ^ 1;
            destination[8 * g + i] = static_cast<uint16_t>((number >> (84 - 12 * field)) & 0xFFF);
        }
    }
}

class ReferenceProcessor : public GenericParallelProcessor {
public:
    ErrorValue runThread(int32_t index) override {
        const int64_t groups = kSamples / 8;
        const int64_t perStripe = (groups + threads - 1) / threads;
        const int64_t first = index * perStripe;
        const int64_t count = std::min(groups, first + perStripe) - first;
        if (count > 0) {
            referenceUnpack(source + 12 * first, destination + 8 * first, count);
        }
        return ErrorValue();
    }
    const unsigned char* source = nullptr;
    uint16_t* destination = nullptr;
    int32_t threads = 1;
};

template <typename Processor>
void configure(Processor& processor, int32_t threads) {
    if (processor.setThreadingModel("shared-pthread-pool").isError() ||
        processor.setThreadGroupId("decoder-bench").isError() ||
        processor.setNumThreads(threads).isError()) {
        std::abort();
    }
}

void BM_Unpacker(benchmark::State& state) {
    const int32_t threads = static_cast<int32_t>(state.range(0));
    const std::vector<unsigned char> packed = packedFrame();
    std::vector<uint16_t> out(static_cast<size_t>(kSamples));
    ZariRarPrivate::Unpacker unpacker;
    configure(unpacker, threads);
    for (auto _ : state) {
        const ZariRar::ErrorValue result =
            ZariRarPrivate::unpackRawSamples(unpacker, packed.data(), out.data(), kWidth, kHeight);
        if (result.isError()) {
            state.SkipWithError(result.getMsg());
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packed.size()));
}

void BM_ReferenceUnpack(benchmark::State& state) {
    const int32_t threads = static_cast<int32_t>(state.range(0));
    const std::vector<unsigned char> packed = packedFrame();
    std::vector<uint16_t> out(static_cast<size_t>(kSamples));
    ReferenceProcessor reference;
    configure(reference, threads);
    reference.source = packed.data();
    reference.destination = out.data();
    reference.threads = threads;
    for (auto _ : state) {
        const ErrorValue result = reference.run();
        if (result.isError()) {
            state.SkipWithError(result.getMsg().c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packed.size()));
}

// setImageInput and process of a warm handler on the version 1.0 road, whose
// render target is "DownScale".
void BM_HandlerFrame(benchmark::State& state) {
    const ZariRarPrivate::ImageHandlerResources resources =
        kestrune_test::fixtureResources(kestrune_test::sealedFixtureFragments(), false);
    std::vector<uint16_t> samples(static_cast<size_t>(kSamples), 1000);
    long frames = 0;
    long frameAllocations = 0;
    {
        ZariRarPrivate::OxelInternalImageHandler handler(resources);
        handler.init();
        ZariRar::ZariRarDecoderSettings settings;
        if (settings.setProcessingSettingsVersion(1.0).isError() ||
            handler.parameterise(settings).isError()) {
            state.SkipWithError("handler set-up failed");
        }
        Brovik::img<unsigned short> image;
        auto frame = [&]() {
            return handler.setImageInput(samples.data(), kWidth, kHeight).isError() ||
                   handler.process(image).isError();
        };
        bool failed = frame() || frame();
        for (auto _ : state) {
            if (failed) {
                break;
            }
            const long before = counting_new::allocations.load();
            failed = frame();
            frameAllocations += counting_new::allocations.load() - before;
            ++frames;
            benchmark::DoNotOptimize(image.cols());
        }
        if (failed || image.cols() != kWidth || image.colors() != 3) {
            state.SkipWithError("frame failed");
        }
        // The render runtime's run alone, to tell its allocations from the handler's.
        constexpr long kRuns = 100;
        const long before = counting_new::allocations.load();
        for (long run = 0; run < kRuns; ++run) {
            if (handler.renderManager().singleRun(std::string()).isError()) {
                state.SkipWithError("run failed");
                break;
            }
        }
        state.counters["runtime_allocs"] =
            benchmark::Counter(double(counting_new::allocations.load() - before) / double(kRuns));
    }
    SharedThreadPoolRegistry::removeUser();
    BasicLogger::instance()->setAllLevels(true);
    state.counters["handler_allocs"] =
        benchmark::Counter(frames > 0 ? double(frameAllocations) / double(frames) : 0.0);
}

BENCHMARK(BM_HandlerFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unpacker)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceUnpack)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
