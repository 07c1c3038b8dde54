/*
 * Polyphase downsampling of 16-bit planes with 7- or 9-tap kernels, where phases cycle and each
 * phase advances the input centre by its step. A horizontal pass filters rows, a vertical pass
 * filters columns into output rows, and a combined pass filters rows in blocks into a ring, then
 * produces the output rows those blocks complete. dispatch picks taps, accumulator width and
 * limiter once per call. Each pass tries AVX-512, then AVX2, then SSE2 and finally a scalar loop,
 * with scratch from RowFilterScratch or thread-local buffers when none fits.
 */
#include "nodes/scale/engines/DownsamplePasses.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "nodes/scale/engines/FilterAvx2.h"
#include "nodes/scale/engines/FilterAvx512.h"
#include "nodes/scale/engines/SimdFilter.h"

namespace {

// One 64-byte vector per sample, and room to reach a 64-byte boundary.
size_t scratchBytes(int32_t samples) {
    // The extra 64 bytes let aligned() move the start up to a 64-byte boundary and still have room
    // for every sample. For example, 1000 samples need 64064 bytes. Zero or negative counts still
    // get room for one.
    return 64 * static_cast<size_t>(std::max(samples, 1)) + 64;
}

}  // namespace

// Buffers only grow, so a frame of unchanged or smaller size reuses them.
void RowFilterScratch::reserve(int32_t n, int32_t outputs) {
    if (columns_.size() < scratchBytes(n)) {
        columns_.resize(scratchBytes(n));
    }
    if (results_.size() < scratchBytes(outputs)) {
        results_.resize(scratchBytes(outputs));
    }
}

// Uses the same sizes as reserve, so fits is true right after reserve with the same arguments.
bool RowFilterScratch::fits(int32_t n, int32_t outputs) const {
    return columns_.size() >= scratchBytes(n) && results_.size() >= scratchBytes(outputs);
}

int64_t RowFilterScratch::ringStride(int32_t cols) {
    // Whole 64-byte lines a row.
    return (static_cast<int64_t>(std::max(cols, 1)) + 31) / 32 * 32;
}

void RowFilterScratch::reserveRing(int32_t cols) {
    // There are two bytes per sample, plus 64 bytes of alignment slack for aligned().
    const size_t bytes = 2 * static_cast<size_t>(kRingRows * ringStride(cols)) + 64;
    if (ring_.size() < bytes) {
        ring_.resize(bytes);
    }
}

bool RowFilterScratch::ringFits(int32_t cols) const {
    return ring_.size() >= 2 * static_cast<size_t>(kRingRows * ringStride(cols)) + 64;
}

void* RowFilterScratch::aligned(std::vector<unsigned char>& block) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(block.data());
    // Rounds the address up to the next multiple of 64, moving it at most 63 bytes into the
    // block's slack.
    return reinterpret_cast<void*>((start + 63) & ~uintptr_t(63));
}

namespace {

// The accumulator is 32 bits unless the kernels can leave that range; the
// wide form gives the same results wherever the narrow one is exact.
template <typename Acc>
inline int32_t toSample(Acc acc) {
    // The arithmetic shift divides by 4096 and rounds towards negative infinity; the result is
    // then clamped to 0..65535.
    const Acc v = acc >> 12;
    if (v < 0) {
        return 0;
    }
    return v > 65535 ? 65535 : static_cast<int32_t>(v);
}

// Pulls a value outside the window's range [m, M] back towards it, the more
// the stronger the edge between the window's two sides.
inline int32_t limitOvershoot(int32_t v, int32_t m, int32_t M, int32_t left, int32_t right) {
    // The blend weight grows with the difference between the left and right sums and is capped at
    // 1023.
    const int32_t w = std::min(std::abs(left - right) / 4, 1023);
    if (v < m) {
        // An undershoot is first held to no more than an eighth below the minimum, then blended
        // with the minimum. For m = 800, v = 600 and w = 500, lo = 700 and the result is (523·700
        // + 500·800) / 1023 = 748. When w = 0 only the first clip applies.
        const int32_t lo = std::max(v, (7 * m) / 8);
        return ((1023 - w) * lo + w * m) / 1023;
    }
    if (v > M) {
        const int32_t hi = std::min(v, (9 * M) / 8);
        return ((1023 - w) * hi + w * M) / 1023;
    }
    return v;
}

template <int Taps, typename Acc>
inline int32_t edgeSample(const unsigned short* s, int32_t n, int32_t x, const int32_t* c) {
    constexpr int32_t half = Taps / 2;
    Acc acc = 0;
    for (int32_t t = 0; t < Taps; ++t) {
        // Out-of-range indices repeat the edge sample, so borders behave as if the row were
        // extended.
        const int32_t i = std::min(std::max(x - half + t, 0), n - 1);
        acc += static_cast<Acc>(c[t]) * s[i];
    }
    return toSample(acc);
}

// `s` points at the window's first sample.
template <int Taps, typename Acc, bool Limit>
inline int32_t interiorSample(const unsigned short* s, const int32_t* c) {
    constexpr int32_t half = Taps / 2;
    Acc acc = 0;
    for (int32_t t = 0; t < Taps; ++t) {
        acc += static_cast<Acc>(c[t]) * s[t];
    }
    int32_t v = toSample(acc);
    if (Limit) {
        int32_t m = s[0];
        int32_t M = s[0];
        int32_t left = 0;
        int32_t right = 0;
        // The centre tap counts towards the minimum and maximum but towards neither side sum.
        for (int32_t t = 0; t < Taps; ++t) {
            m = std::min<int32_t>(m, s[t]);
            M = std::max<int32_t>(M, s[t]);
            if (t < half) {
                left += s[t];
            } else if (t > half) {
                right += s[t];
            }
        }
        v = limitOvershoot(v, m, M, left, right);
    }
    return v;
}

// Rows of a plane by their index.
struct PlaneRows {
    const Brovik::matrix<unsigned short>* plane;
    // PlaneRows, PlaneTarget and RingRows share in() and out(), so filterRows and
    // filterColumnRange can read from or write to either a plane or the ring.
    const unsigned short* in(int32_t r) const { return plane->row(r); }
};

struct PlaneTarget {
    Brovik::matrix<unsigned short>* plane;
    unsigned short* out(int32_t r) const { return plane->row(r); }
};

// Rows of the intermediate in a ring: row r in slot r mod kRingRows.
struct RingRows {
    unsigned short* base;
    int64_t stride;
    unsigned short* at(int32_t r) const {
        // Rows r and r + kRingRows share a slot, so a row is valid only until the row kRingRows
        // later is written.
        return base + static_cast<int64_t>(r % RowFilterScratch::kRingRows) * stride;
    }
    const unsigned short* in(int32_t r) const { return at(r); }
    unsigned short* out(int32_t r) const { return at(r); }
};

// Phases with kernels laid out for SSE2; more phases than any downsampler has
// are filtered by the plain loop.
constexpr int32_t kMaxSimdPhases = 32;

template <int Taps, typename Acc, bool Limit>
void filterRow(const unsigned short* s, int32_t n, unsigned short* d, int32_t outputs,
               const DownsamplePassSetup& setup) {
    constexpr int32_t half = Taps / 2;
    const int32_t* const* kernels = setup.kernels->kernels();
    const int32_t* steps = setup.kernels->steps();
    // setup.y serves as the number of phases. It must match the kernel set, which usable() checks.
    const int32_t phases = setup.y;
    int32_t x = 0;
    int32_t p = 0;
    int32_t k = 0;
    if (outputs < 1) {
        return;
    }
    // A do-while, so at least one output is made. Edge samples continue while the window would
    // start before 0.
    do {
        d[k++] = static_cast<unsigned short>(edgeSample<Taps, Acc>(s, n, x, kernels[p]));
        x += steps[p];
        p = p + 1 == phases ? 0 : p + 1;
    } while (k < outputs && x < half);
    // Interior windows stop one short of the last full window, x + half <= n - 2. Everything after
    // that goes through the clamped path.
    const int32_t interiorEnd = n - half - 1;
    while (k < outputs && x < interiorEnd) {
        d[k++] =
            static_cast<unsigned short>(interiorSample<Taps, Acc, Limit>(s + x - half, kernels[p]));
        x += steps[p];
        p = p + 1 == phases ? 0 : p + 1;
    }
    while (k < outputs) {
        d[k++] = static_cast<unsigned short>(edgeSample<Taps, Acc>(s, n, x, kernels[p]));
        x += steps[p];
        p = p + 1 == phases ? 0 : p + 1;
    }
}

// Eight rows at once: their columns transposed into vectors, so that each
// output position filters all eight rows in one go, borders included.
template <int Taps, bool Limit>
void filterEightRows(const unsigned short* const* in, int32_t n, unsigned short* const* out,
                     int32_t outputs, const DownsamplePassSetup& setup,
                     const simd_filter::ColumnKernel* kernels) {
    using namespace simd_filter;
    constexpr int32_t half = Taps / 2;
    Lanes* columns = nullptr;
    Lanes* results = nullptr;
    // The scratch is used only when it fits this row length and output count. Otherwise per-thread
    // vectors are grown and used.
    if (setup.scratch != nullptr && setup.scratch->fits(n, outputs)) {
        columns = static_cast<Lanes*>(setup.scratch->columns());
        results = static_cast<Lanes*>(setup.scratch->results());
    } else {
        // Kept by each thread between frames: a warm frame allocates nothing.
        thread_local std::vector<Lanes> ownColumns;
        thread_local std::vector<Lanes> ownResults;
        if (ownColumns.size() < static_cast<size_t>(n)) {
            ownColumns.resize(static_cast<size_t>(n));
        }
        if (ownResults.size() < static_cast<size_t>(outputs)) {
            ownResults.resize(static_cast<size_t>(outputs));
        }
        columns = ownColumns.data();
        results = ownResults.data();
    }
    transposeRowsIn(in, n, &columns->v);
    const int32_t* steps = setup.kernels->steps();
    const int32_t interiorEnd = n - half - 1;
    int32_t x = 0;
    int32_t p = 0;
    for (int32_t k = 0; k < outputs; ++k) {
        // The limiter runs only on interior windows; border windows made of repeated edge columns
        // are filtered without it.
        if (x >= half && x < interiorEnd) {
            results[static_cast<size_t>(k)].v =
                filterEight<Taps, Limit, 12>(&columns[static_cast<size_t>(x - half)].v, kernels[p]);
        } else {
            __m128i window[Taps];
            for (int32_t t = 0; t < Taps; ++t) {
                window[t] =
                    columns[static_cast<size_t>(std::min(std::max(x - half + t, 0), n - 1))].v;
            }
            results[static_cast<size_t>(k)].v = filterEight<Taps, false, 12>(window, kernels[p]);
        }
        x += steps[p];
        // Phase and centre advance exactly as in filterRow, so the vector and scalar paths produce
        // the same outputs at the same positions.
        p = p + 1 == setup.y ? 0 : p + 1;
    }
    transposeRowsOut(&results->v, outputs, out);
}

// Input rows [firstRow, firstRow + rows) into the target's rows of the same
// index, `outputs` samples each.
template <int Taps, typename Acc, bool Limit, typename Target>
void filterRows(const Brovik::matrix<unsigned short>& input, const Target& target, int32_t outputs,
                int32_t firstRow, int32_t rows, const DownsamplePassSetup& setup) {
    const int32_t n = input.cols();
    // The vector paths sum in 32 bits and have room for only kMaxSimdPhases column kernels. Wide
    // sums or more phases use the scalar loop for every row.
    const bool simd = std::is_same<Acc, int32_t>::value && setup.y <= kMaxSimdPhases;
    int32_t r = firstRow;
    if (simd && outputs > 0) {
        simd_filter::ColumnKernel columnKernels[kMaxSimdPhases];
        for (int32_t p = 0; p < setup.y; ++p) {
            columnKernels[p] = simd_filter::makeColumnKernel(setup.kernels->kernel(p), Taps);
        }
        const unsigned short* in[32];
        unsigned short* out[32];
        if (filter_avx2::available()) {
            filter_avx2::RowWalk walk;
            walk.kernels = setup.kernels->kernels();
            walk.steps = setup.kernels->steps();
            walk.phases = setup.y;
            walk.taps = Taps;
            walk.limit = Limit;
            // Scratch is passed on only when it fits. Otherwise the walk's columns and results
            // stay as RowWalk leaves them by default.
            if (setup.scratch != nullptr && setup.scratch->fits(n, outputs)) {
                walk.columns = setup.scratch->columns();
                walk.results = setup.scratch->results();
            }
            if (filter_avx512::available()) {
                for (; r + 32 <= firstRow + rows; r += 32) {
                    for (int32_t i = 0; i < 32; ++i) {
                        in[i] = input.row(r + i);
                        out[i] = target.out(r + i);
                    }
                    // A false return leaves r at the failed block, and those rows are retried by
                    // the narrower loops below.
                    if (!filter_avx512::filterRows(in, n, out, outputs, walk)) {
                        break;
                    }
                }
            }
            for (; r + 16 <= firstRow + rows; r += 16) {
                for (int32_t i = 0; i < 16; ++i) {
                    in[i] = input.row(r + i);
                    out[i] = target.out(r + i);
                }
                if (!filter_avx2::filterRows(in, n, out, outputs, walk)) {
                    break;
                }
            }
        }
        for (; r + 8 <= firstRow + rows; r += 8) {
            for (int32_t i = 0; i < 8; ++i) {
                in[i] = input.row(r + i);
                out[i] = target.out(r + i);
            }
            filterEightRows<Taps, Limit>(in, n, out, outputs, setup, columnKernels);
        }
    }
    // This takes the rows left after the vector blocks, or every row when simd is off or outputs
    // is 0.
    for (; r < firstRow + rows; ++r) {
        filterRow<Taps, Acc, Limit>(input.row(r), n, target.out(r), outputs, setup);
    }
}

// One output row from the Taps input rows of its window; `limit` only for
// windows inside the plane.
template <int Taps, typename Acc, bool Limit>
void filterColumns(const unsigned short* const* window, const int32_t* kernel, unsigned short* d,
                   int32_t first, int32_t end) {
    constexpr int32_t half = Taps / 2;
    // The kernel is copied into the accumulator type, so each product is formed in Acc and 64-bit
    // sums cannot overflow on the multiply.
    Acc c[Taps];
    for (int32_t t = 0; t < Taps; ++t) {
        c[t] = kernel[t];
    }
    for (int32_t x = first; x < end; ++x) {
        Acc acc = 0;
        for (int32_t t = 0; t < Taps; ++t) {
            acc += c[t] * window[t][x];
        }
        int32_t v = toSample(acc);
        if (Limit) {
            int32_t m = window[0][x];
            int32_t M = m;
            int32_t left = 0;
            int32_t right = 0;
            for (int32_t t = 0; t < Taps; ++t) {
                const int32_t s = window[t][x];
                m = std::min(m, s);
                M = std::max(M, s);
                if (t < half) {
                    left += s;
                } else if (t > half) {
                    right += s;
                }
            }
            v = limitOvershoot(v, m, M, left, right);
        }
        d[x] = static_cast<unsigned short>(v);
    }
}

// filterColumns in the widest vectors the processor has, then eight columns
// at a time in SSE2; 32-bit sums only.
template <int Taps, bool Limit>
void filterColumnsSimd(const unsigned short* const* window, const int32_t* kernel,
                       unsigned short* d, int32_t first, int32_t end) {
    using namespace simd_filter;
    const ColumnKernel columnKernel = makeColumnKernel(kernel, Taps);
    int32_t x = first;
    if (filter_avx512::available()) {
        // Each wider routine returns the column it reached, so the next one continues from there
        // rather than redoing columns.
        x = filter_avx512::filterColumns(window, kernel, Taps, 12, Limit, d, x, end);
    }
    if (filter_avx2::available()) {
        x = filter_avx2::filterColumns(window, kernel, Taps, 12, Limit, d, x, end);
    }
    for (; x + 8 <= end; x += 8) {
        __m128i u[Taps];
        for (int32_t t = 0; t < Taps; ++t) {
            u[t] = load8(window[t] + x);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                         filterEight<Taps, Limit, 12>(u, columnKernel));
    }
    // Finishes the fewer than eight remaining columns.
    filterColumns<Taps, int32_t, Limit>(window, kernel, d, x, end);
}

// The source's rows are those of a plane of n rows.
template <int Taps, typename Acc, bool Limit, typename Source>
void filterColumnRange(const Source& input, int32_t n, Brovik::matrix<unsigned short>& output,
                       int32_t firstColumn, int32_t columns, const DownsamplePassSetup& setup,
                       int32_t firstOutput, int32_t outputs) {
    constexpr int32_t half = Taps / 2;
    const int32_t end = firstColumn + columns;
    const int32_t* const* kernels = setup.kernels->kernels();
    // The phase advances with every output row from row 0 on.
    int32_t p = firstOutput % setup.y;
    const unsigned short* window[Taps];
    for (int32_t k = firstOutput; k < firstOutput + outputs; ++k) {
        // The centre row is k·x/y computed in 64 bits. With x = 3 and y = 2, output row 5 is
        // centred on input row 7.
        const int32_t y = static_cast<int32_t>(static_cast<int64_t>(k) * setup.x / setup.y);
        for (int32_t t = 0; t < Taps; ++t) {
            window[t] = input.in(std::min(std::max(y - half + t, 0), n - 1));
        }
        unsigned short* d = output.row(k);
        // The limiter applies only where the whole window lies inside the plane.
        const bool interior = y >= half && y < n - half;
        if (std::is_same<Acc, int32_t>::value) {
            if (interior) {
                filterColumnsSimd<Taps, Limit>(window, kernels[p], d, firstColumn, end);
            } else {
                filterColumnsSimd<Taps, false>(window, kernels[p], d, firstColumn, end);
            }
        } else if (interior) {
            filterColumns<Taps, Acc, Limit>(window, kernels[p], d, firstColumn, end);
        } else {
            filterColumns<Taps, Acc, false>(window, kernels[p], d, firstColumn, end);
        }
        p = p + 1 == setup.y ? 0 : p + 1;
    }
}

// The kernel taps, the accumulator width and the limiter are chosen once per
// pass, outside the sample loops.
template <template <int, typename, bool> class Pass, typename... Args>
void dispatch(const DownsamplePassSetup& setup, Args&&... args) {
    // Filter sizes other than 7 and 9 fall to default, and the call does nothing.
    const bool wide = setup.kernels->needsWideSums();
    const bool limit = setup.limiter;
    switch (setup.filterSize) {
        case 7:
            if (wide) {
                limit ? Pass<7, int64_t, true>::run(args...)
                      : Pass<7, int64_t, false>::run(args...);
            } else {
                limit ? Pass<7, int32_t, true>::run(args...)
                      : Pass<7, int32_t, false>::run(args...);
            }
            break;
        case 9:
            if (wide) {
                limit ? Pass<9, int64_t, true>::run(args...)
                      : Pass<9, int64_t, false>::run(args...);
            } else {
                limit ? Pass<9, int32_t, true>::run(args...)
                      : Pass<9, int32_t, false>::run(args...);
            }
            break;
        default:
            break;
    }
}

template <int Taps, typename Acc, bool Limit>
struct HorizontalPass {
    static void run(const Brovik::matrix<unsigned short>& input,
                    Brovik::matrix<unsigned short>& output, int32_t first, int32_t count,
                    const DownsamplePassSetup& setup) {
        // Each row gets output.cols() samples.
        filterRows<Taps, Acc, Limit>(input, PlaneTarget{&output}, output.cols(), first, count,
                                     setup);
    }
};

template <int Taps, typename Acc, bool Limit>
struct VerticalPass {
    static void run(const Brovik::matrix<unsigned short>& input,
                    Brovik::matrix<unsigned short>& output, int32_t first, int32_t count,
                    const DownsamplePassSetup& setup, int32_t firstOutput, int32_t outputs) {
        filterColumnRange<Taps, Acc, Limit>(PlaneRows{&input}, input.rows(), output, first, count,
                                            setup, firstOutput, outputs);
    }
};

// The ring holds the last kRingRows intermediate rows. A block of 32 is
// filtered only when every output row whose window ends before it is done,
// so the rows still read are at most Taps - 1 behind the block.
template <int Taps, typename Acc, bool Limit>
struct BothPasses {
    static constexpr int32_t kBlockRows = 32;
    static_assert(kBlockRows + Taps - 1 <= RowFilterScratch::kRingRows, "the ring holds a window");

    static void run(const Brovik::matrix<unsigned short>& input,
                    Brovik::matrix<unsigned short>& output, const DownsamplePassSetup& setup,
                    int32_t firstOutput, int32_t outputs, unsigned short* ring) {
        constexpr int32_t half = Taps / 2;
        const int32_t n = input.rows();
        const int32_t cols = output.cols();
        const RingRows rows{ring, RowFilterScratch::ringStride(cols)};
        const auto centre = [&setup](int32_t k) {
            return static_cast<int32_t>(static_cast<int64_t>(k) * setup.x / setup.y);
        };
        // The last input row output k reads.
        const auto lastRow = [&](int32_t k) { return std::min(centre(k) + half, n - 1); };
        const int32_t end = firstOutput + outputs;
        // needed is one past the last input row any requested output reads, so no row beyond it is
        // filtered.
        const int32_t needed = lastRow(end - 1) + 1;
        int32_t filtered = std::max(centre(firstOutput) - half, 0);
        int32_t k = firstOutput;
        while (k < end) {
            // With 9 taps, x = 3 and y = 2, the first block is rows 0..31, after which outputs
            // 0..18 are ready (lastRow(18) = 31). The next block, 32..63, readies outputs 19..39.
            // Output 19 still reads from row 24, which is 8 rows, Taps - 1, behind the block.
            const int32_t blockEnd = std::min(filtered + kBlockRows, needed);
            // A short last block takes rows it has done again, the same
            // samples into the same slots, to stay a whole vector block.
            const int32_t blockStart = std::max(std::min(filtered, blockEnd - kBlockRows), 0);
            filterRows<Taps, Acc, Limit>(input, rows, cols, blockStart, blockEnd - blockStart,
                                         setup);
            filtered = blockEnd;
            int32_t ready = k;
            // These outputs read only rows below filtered, and all of those are still in the ring.
            while (ready < end && lastRow(ready) < filtered) {
                ++ready;
            }
            filterColumnRange<Taps, Acc, Limit>(rows, n, output, 0, cols, setup, k, ready - k);
            k = ready;
        }
    }
};

bool usable(const Brovik::matrix<unsigned short>& input, const DownsamplePassSetup& setup) {
    // The kernel set must have filterSize taps and setup.y phases, because the loops index by both
    // without further checks.
    return setup.kernels != nullptr && !setup.kernels->empty() &&
           setup.kernels->mNumTabs == setup.filterSize && setup.kernels->mNumPhases == setup.y &&
           input.rows() > 0 && input.cols() > 0;
}

}  // namespace

void downsampleRowsHorizontal(const Brovik::matrix<unsigned short>& input,
                              Brovik::matrix<unsigned short>& output, int32_t firstRow,
                              int32_t rows, const DownsamplePassSetup& setup) {
    if (!usable(input, setup)) {
        return;
    }
    // Rows beyond either plane are not touched.
    const int32_t end = std::min<int64_t>(static_cast<int64_t>(firstRow) + std::max(rows, 0),
                                          std::min(input.rows(), output.rows()));
    firstRow = std::max(firstRow, 0);
    if (firstRow >= end) {
        return;
    }
    dispatch<HorizontalPass>(setup, input, output, firstRow, end - firstRow, setup);
}

void downsampleColumnsVertical(const Brovik::matrix<unsigned short>& input,
                               Brovik::matrix<unsigned short>& output, int32_t firstColumn,
                               int32_t columns, const DownsamplePassSetup& setup,
                               int32_t firstOutputRow, int32_t outputRows) {
    if (!usable(input, setup)) {
        return;
    }
    // Columns are limited to both planes, with the same clamping as for rows.
    const int32_t end = std::min<int64_t>(static_cast<int64_t>(firstColumn) + std::max(columns, 0),
                                          std::min(input.cols(), output.cols()));
    firstColumn = std::max(firstColumn, 0);
    firstOutputRow = std::max(firstOutputRow, 0);
    // A negative outputRows means every output row from firstOutputRow to the end of the plane.
    const int32_t lastOutputRow =
        outputRows < 0
            ? output.rows()
            : std::min<int64_t>(static_cast<int64_t>(firstOutputRow) + outputRows, output.rows());
    if (firstColumn >= end || firstOutputRow >= lastOutputRow) {
        return;
    }
    dispatch<VerticalPass>(setup, input, output, firstColumn, end - firstColumn, setup,
                           firstOutputRow, lastOutputRow - firstOutputRow);
}

void downsampleRowsBoth(const Brovik::matrix<unsigned short>& input,
                        Brovik::matrix<unsigned short>& output, const DownsamplePassSetup& setup,
                        int32_t firstOutputRow, int32_t outputRows) {
    if (!usable(input, setup)) {
        return;
    }
    firstOutputRow = std::max(firstOutputRow, 0);
    const int32_t end = std::min<int64_t>(
        static_cast<int64_t>(firstOutputRow) + std::max(outputRows, 0), output.rows());
    if (firstOutputRow >= end || output.cols() < 1) {
        return;
    }
    unsigned short* ring = nullptr;
    // The caller's ring is used when it fits this width. Otherwise a per-thread scratch's ring is
    // grown and used instead.
    if (setup.scratch != nullptr && setup.scratch->ringFits(output.cols())) {
        ring = setup.scratch->ring();
    } else {
        // Kept by each thread between frames: a warm frame allocates nothing.
        thread_local RowFilterScratch own;
        own.reserveRing(output.cols());
        ring = own.ring();
    }
    dispatch<BothPasses>(setup, input, output, setup, firstOutputRow, end - firstOutputRow, ring);
}
