// The fixed-point bilinear resampler and the bicubic two-to-one reduction on
// one 2880x1620 16-bit plane, halved to 1440x810 and, for the bilinear one,
// also scaled 1:1; BM_matcopy of the same executable is the baseline (one
// pass over the plane's bytes).
#include <benchmark/benchmark.h>

#include "SarthIP/Resample.h"
#include "SarthIP/Resampler.h"
#include "core/BasicLogger.h"

namespace {

constexpr int32_t kRows = 1620;
constexpr int32_t kCols = 2880;

using Plane = Brovik::matrix<unsigned short>;

const Oxel::Memory::StandardMemAllocator heap;

// Silent, as on the decoder's road: the reduction logs its taps every call.
const bool loggerOff = [] {
    BasicLogger::instance()->setAllLevels(false);
    return true;
}();

Plane sourcePlane() {
    Plane plane(kRows, kCols, Brovik::ImgAlignment(), heap);
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kCols; ++c) {
            plane(r, c) = static_cast<unsigned short>((r * 31 + c * 17) & 0xFFFF);
        }
    }
    return plane;
}

void setSourceBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * kRows * kCols * 2);
}

void BM_Resample(benchmark::State& state) {
    const double scale = 1.0 / double(state.range(0));
    const Plane source = sourcePlane();
    Plane destination(int32_t(kRows * scale), int32_t(kCols * scale), Brovik::ImgAlignment(), heap);
    for (auto _ : state) {
        const ErrorValue result = Brovik::Resample(destination, source, scale, scale, 0.0, 0.0, 0);
        if (result.isError()) {
            state.SkipWithError(result.getMsg().c_str());
        }
        benchmark::ClobberMemory();
    }
    setSourceBytes(state);
}
BENCHMARK(BM_Resample)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_BicubicReduceBy2(benchmark::State& state) {
    const Plane source = sourcePlane();
    Plane destination(kRows / 2, kCols / 2, Brovik::ImgAlignment(), heap);
    Brovik::BicubicReduceBy2<unsigned short> reducer;
    reducer.setHorizontalScale(0.5);
    reducer.setVerticalScale(0.5);
    for (auto _ : state) {
        const ErrorValue result = reducer.resample(destination, source);
        if (result.isError()) {
            state.SkipWithError(result.getMsg().c_str());
        }
        benchmark::ClobberMemory();
    }
    setSourceBytes(state);
}
BENCHMARK(BM_BicubicReduceBy2)->Unit(benchmark::kMillisecond);

}  // namespace
