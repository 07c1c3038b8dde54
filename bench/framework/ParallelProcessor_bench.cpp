// Cost of splitting a frame over threads with StripedParallelProcessor: the
// dispatch alone (empty stripes), a memory-bound multiply-add and a
// compute-bound one (16 multiply-adds a sample), on the shared pool of a
// thread group and on fresh threads per run. The dispatch is also measured
// with two callers running processors of one group at once, and every case
// reports the heap allocations of a warm frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/tests/support/CountingOperatorNew.h"
#include "framework/StripedParallelProcessor.h"

namespace {

// Every allocation of the program, worker threads included.
std::atomic<long>& allocations = counting_new::allocations;

constexpr int32_t kWidth = 2880;
constexpr int32_t kHeight = 1620;
constexpr int kPlanes = 3;

enum Kernel { kEmpty, kMultiplyAdd, kMultiplyAdd16 };

class PlaneMultiplyAdd : public StripedParallelProcessor {
public:
    explicit PlaneMultiplyAdd(Kernel kernel) : kernel_(kernel) {
        for (int p = 0; p < kPlanes; ++p) {
            input_[p].resize(static_cast<size_t>(kWidth) * kHeight);
            output_[p].resize(input_[p].size());
            for (size_t i = 0; i < input_[p].size(); ++i) {
                input_[p][i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
            }
        }
        setNumRows(kHeight);
    }

    ErrorValue processStripe(int32_t firstRow, int32_t rows) override {
        switch (kernel_) {
            case kEmpty:
                break;
            case kMultiplyAdd:
                multiplyAdd<1>(firstRow, rows);
                break;
            case kMultiplyAdd16:
                multiplyAdd<16>(firstRow, rows);
                break;
        }
        return ErrorValue();
    }

    const uint16_t* result() const { return output_[0].data(); }

private:
    template <int kRepeats>
    void multiplyAdd(int32_t firstRow, int32_t rows) {
        const uint32_t gain = gain_;
        const uint32_t offset = offset_;
        const size_t begin = static_cast<size_t>(firstRow) * kWidth;
        const size_t end = begin + static_cast<size_t>(rows) * kWidth;
        for (int p = 0; p < kPlanes; ++p) {
            const uint16_t* in = input_[p].data();
            uint16_t* out = output_[p].data();
            for (size_t i = begin; i < end; ++i) {
                uint32_t value = in[i];
                for (int k = 0; k < kRepeats; ++k) {
                    value = (value * gain + offset) >> 12;
                }
                out[i] = static_cast<uint16_t>(std::min<uint32_t>(value, 65535));
            }
        }
    }

    Kernel kernel_;
    uint32_t gain_ = 4099;
    uint32_t offset_ = 7;
    std::vector<uint16_t> input_[kPlanes];
    std::vector<uint16_t> output_[kPlanes];
};

// One frame per iteration; the argument is the thread count.
void runFrames(benchmark::State& state, Kernel kernel, const char* model) {
    PlaneMultiplyAdd processor(kernel);
    // The last call warms the pool and the layout.
    for (const ErrorValue& setup :
         {processor.setThreadingModel(model), processor.setThreadGroupId("bench"),
          processor.setNumThreads(static_cast<int32_t>(state.range(0))), processor.run()}) {
        if (setup.isError()) {
            state.SkipWithError(setup.getMsg().c_str());
            return;
        }
    }
    const int64_t allocationsBefore = allocations.load();
    for (auto _ : state) {
        const ErrorValue result = processor.run();
        benchmark::DoNotOptimize(result.isError());
        benchmark::DoNotOptimize(processor.result());
    }
    // With two callers the other caller's allocations are counted too.
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocations.load() - allocationsBefore),
                           benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight * kPlanes);
}

#define KESTRUNE_FRAME_BENCHMARK(name, kernel, model) \
    BENCHMARK_CAPTURE(runFrames, name, kernel, model)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()

KESTRUNE_FRAME_BENCHMARK(DispatchSharedPool, kEmpty, "shared-pthread-pool");
KESTRUNE_FRAME_BENCHMARK(DispatchFreshThreads, kEmpty, "native");
// Two callers, each with its own processor, on one group at the same time.
KESTRUNE_FRAME_BENCHMARK(DispatchSharedPoolTwoCallers, kEmpty, "shared-pthread-pool")->Threads(2);
KESTRUNE_FRAME_BENCHMARK(MultiplyAddSharedPool, kMultiplyAdd, "shared-pthread-pool")
    ->Unit(benchmark::kMillisecond);
KESTRUNE_FRAME_BENCHMARK(MultiplyAddFreshThreads, kMultiplyAdd, "native")
    ->Unit(benchmark::kMillisecond);
KESTRUNE_FRAME_BENCHMARK(MultiplyAdd16SharedPool, kMultiplyAdd16, "shared-pthread-pool")
    ->Unit(benchmark::kMillisecond);
KESTRUNE_FRAME_BENCHMARK(MultiplyAdd16FreshThreads, kMultiplyAdd16, "native")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
