// Copy and fill of one 2880x1620 16-bit plane, against memcpy and memset of
// the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "SarthIP/matrix.h"

namespace {

// The plane is 2880 x 1620 samples of 16 bits, so kBytes = 9,331,200.
constexpr int32_t kRows = 1620;
constexpr int32_t kCols = 2880;
constexpr size_t kBytes = size_t(kRows) * kCols * sizeof(unsigned short);

using Plane = Brovik::matrix<unsigned short>;

Plane makePlane() {
    // One allocator is shared by every plane made here. Each plane is filled with 1, so later
    // copies touch memory that has already been written.
    static const Oxel::Memory::StandardMemAllocator heap;
    Plane plane(kRows, kCols, Brovik::ImgAlignment(), heap);
    plane.fill(1);
    return plane;
}

void setBytes(benchmark::State& state) {
    // Each iteration counts as one plane's worth of bytes, so the throughputs of matcopy and
    // memcpy compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_matcopy(benchmark::State& state) {
    const Plane source = makePlane();
    Plane destination = makePlane();
    for (auto _ : state) {
        Brovik::matcopy(destination, source);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_matcopy);

void BM_memcpy(benchmark::State& state) {
    // kBytes / 2 shorts hold exactly kBytes bytes.
    std::vector<unsigned short> source(kBytes / 2, 1);
    std::vector<unsigned short> destination(kBytes / 2, 1);
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), kBytes);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_memcpy);

void BM_fill(benchmark::State& state) {
    Plane plane = makePlane();
    const auto value = static_cast<unsigned short>(state.range(0));
    for (auto _ : state) {
        plane.fill(value);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
// The two arguments are a zero fill and a fill whose two bytes differ, a value that memset cannot
// produce for each sample.
BENCHMARK(BM_fill)->Arg(0)->Arg(0x1234);

void BM_memset(benchmark::State& state) {
    std::vector<unsigned short> plane(kBytes / 2, 1);
    for (auto _ : state) {
        // memset writes 0x12 into every byte, giving 0x1212 per sample, so only the byte count
        // matches BM_fill.
        memset(plane.data(), 0x12, kBytes);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_memset);

}  // namespace
