/*
 * AVX-512BW forms of the two downscaling passes, working on thirty-two rows or columns at once.
 * filterColumns produces one output row from the Taps input rows of a window, in blocks of 32
 * samples, and returns where it stopped so the caller can finish the tail. filterRows transposes
 * 32 rows so that each vector holds one input column across all of them. It then walks the RowWalk
 * phases, filtering interior outputs straight from those columns and border outputs from a clamped
 * copy, and transposes the results back. Samples carry a flipped top bit throughout so that signed
 * 16-bit instructions order and weigh them correctly.
 */
#include "nodes/scale/engines/FilterAvx512.h"

// GCC 12 takes the undefined source vector inside the unmasked AVX-512
// intrinsics for an uninitialised value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstdint>

#include <vector>

#include "nodes/scale/engines/SimdFilter.h"

// Everything here is compiled for AVX-512BW and called only after the
// processor said it has it; nothing inline is shared with the other passes.
// The steps are those of the AVX2 column pass on twice the lanes, with mask
// registers where that one blends.
#define KESTRUNE_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace filter_avx512 {
namespace {

// Flipping the top bit maps 0..65535 onto -32768..32767 in the same order, and applying it twice
// restores the sample.
KESTRUNE_AVX512 inline __m512i offsetSamples(__m512i v) {
    return _mm512_xor_si512(v, _mm512_set1_epi16(static_cast<short>(0x8000)));
}

// Clamps 32-bit unsigned-domain sums to 0..65535. For example, 70000 becomes 37232, saturates to
// 32767 and flips to 65535, while -5 becomes -32768 and flips to 0. Unpack and pack both work
// within 128-bit lanes, so low and high from the unpacks come back in sample order.
KESTRUNE_AVX512 inline __m512i saturateToU16(__m512i low, __m512i high) {
    const __m512i offset = _mm512_set1_epi32(32768);
    return offsetSamples(
        _mm512_packs_epi32(_mm512_sub_epi32(low, offset), _mm512_sub_epi32(high, offset)));
}

// Truncating division by 1023 of values 0..2^23 + 2^11: with t = y + 1,
// (t + (t + t / 1024) / 1024) / 1024, exact over that range.
KESTRUNE_AVX512 inline __m512i divide1023(__m512i y) {
    // For example, y = 1023 gives t = 1024 and u = 1025, so (1024 + 1) >> 10 = 1; y = 1022 gives
    // 1023 >> 10 = 0.
    const __m512i t = _mm512_add_epi32(y, _mm512_set1_epi32(1));
    const __m512i u = _mm512_add_epi32(t, _mm512_srli_epi32(t, 10));
    return _mm512_srli_epi32(_mm512_add_epi32(t, _mm512_srli_epi32(u, 10)), 10);
}

// The plain limiter on sixteen samples in 32-bit lanes. Only one side applies
// to a sample, so one product and one division serve both:
//   below m: lo = max(v, 7m/8),  lo + w (m - lo) / 1023
//   above M: hi = min(v, 9M/8),  hi - ceil(w (hi - M) / 1023)
// with w <= 1023 and the differences <= 8192, so pmaddwd forms the product.
KESTRUNE_AVX512 inline __m512i limitOvershoot(__m512i v, __m512i m, __m512i M,
                                              __m512i sideDifference) {
    // The weight grows with the window's left-right imbalance, summed by the caller, at a quarter
    // of its size.
    const __m512i w = _mm512_min_epi32(_mm512_srai_epi32(_mm512_abs_epi32(sideDifference), 2),
                                       _mm512_set1_epi32(1023));
    const __mmask16 below = _mm512_cmpgt_epi32_mask(m, v);
    const __mmask16 above = _mm512_cmpgt_epi32_mask(v, M);
    // 7m/8 is formed as (8m - m) >> 3; with m at most 65535, 9M below also fits in 32 bits.
    const __m512i lo =
        _mm512_max_epi32(v, _mm512_srli_epi32(_mm512_sub_epi32(_mm512_slli_epi32(m, 3), m), 3));
    const __m512i hi =
        _mm512_min_epi32(v, _mm512_srli_epi32(_mm512_add_epi32(_mm512_slli_epi32(M, 3), M), 3));
    const __m512i near = _mm512_mask_blend_epi32(below, hi, lo);
    const __m512i bound = _mm512_mask_blend_epi32(below, M, m);
    // The upper 16 bits of both w and the difference are zero, so madd yields the single product w
    // times difference.
    const __m512i product = _mm512_madd_epi16(w, _mm512_abs_epi32(_mm512_sub_epi32(near, bound)));
    // Adding 1022 only above turns the truncating division into a ceiling: a product of 1024 gives
    // 2 above but 1 below.
    const __m512i step = divide1023(
        _mm512_add_epi32(product, _mm512_maskz_mov_epi32(above, _mm512_set1_epi32(1022))));
    // +step below, -step above.
    const __m512i limited = _mm512_mask_sub_epi32(_mm512_add_epi32(near, step), above, near, step);
    // Samples inside [m, M] keep the filtered value v.
    return _mm512_mask_blend_epi32(static_cast<__mmask16>(below | above), v, limited);
}

// A kernel as pairs of 16-bit taps in 32-bit lanes, for pmaddwd.
struct alignas(64) Kernel {
    // Pair p holds tap 2p in its low half and tap 2p + 1 in its high half, matching the unpacklo
    // and unpackhi of u[t] and u[t + 1]. Five pairs cover up to ten taps.
    __m512i pairs[5];
    __m512i bias;
};

KESTRUNE_AVX512 Kernel layOut(const int32_t* kernel, int32_t taps) {
    Kernel laid;
    int32_t sum = 0;
    for (int32_t p = 0; p < 5; ++p) {
        // Taps past `taps` are zero and the kernel is never read there, so a 7-tap kernel leaves
        // pair 3's high half and pair 4 empty.
        const int32_t a = 2 * p < taps ? kernel[2 * p] : 0;
        const int32_t b = 2 * p + 1 < taps ? kernel[2 * p + 1] : 0;
        sum += a + b;
        laid.pairs[p] = _mm512_set1_epi32(static_cast<int32_t>(
            (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16) | static_cast<uint16_t>(a)));
    }
    // Every sample was lowered by 32768 when offset, so adding 32768 times the tap sum restores
    // the unsigned sum before the shift.
    laid.bias = _mm512_set1_epi32(static_cast<int32_t>(32768LL * sum));
    return laid;
}

// Thirty-two outputs, one a lane, from Taps vectors of offset samples.
template <int Taps, bool Limit>
KESTRUNE_AVX512 __attribute__((always_inline)) inline __m512i filterThirtyTwo(const __m512i* u,
                                                                              const Kernel& kernel,
                                                                              __m512i shift) {
    constexpr int32_t half = Taps / 2;
    const __m512i zero = _mm512_setzero_si512();
    __m512i low = kernel.bias;
    __m512i high = kernel.bias;
#pragma GCC unroll 16
    for (int32_t t = 0; t < Taps; t += 2) {
        // For an odd tap count, the last pair meets a zero vector against a zero tap.
        const __m512i second = t + 1 < Taps ? u[t + 1] : zero;
        low = _mm512_add_epi32(
            low, _mm512_madd_epi16(_mm512_unpacklo_epi16(u[t], second), kernel.pairs[t / 2]));
        high = _mm512_add_epi32(
            high, _mm512_madd_epi16(_mm512_unpackhi_epi16(u[t], second), kernel.pairs[t / 2]));
    }
    // The shift is taken before saturating, so the clamp applies to the scaled value.
    const __m512i packed =
        saturateToU16(_mm512_srav_epi32(low, shift), _mm512_srav_epi32(high, shift));
    if (!Limit) {
        return packed;
    }
    // Min and max of offset samples in signed order equal those of the samples in unsigned order.
    __m512i smallest = u[0];
    __m512i largest = u[0];
#pragma GCC unroll 16
    for (int32_t t = 1; t < Taps; ++t) {
        smallest = _mm512_min_epi16(smallest, u[t]);
        largest = _mm512_max_epi16(largest, u[t]);
    }
    // The limiter changes only samples outside their window's range.
    const __m512i offsetPacked = offsetSamples(packed);
    const __mmask32 outsideRange = _mm512_cmpgt_epi16_mask(smallest, offsetPacked) |
                                   _mm512_cmpgt_epi16_mask(offsetPacked, largest);
    if (outsideRange == 0) {
        return packed;
    }
    // The low half is +1 and the high half is -1, so each madd gives u[t] - u[mirror], where the
    // offsets cancel. The sum over half the taps is left minus right, and the centre tap is left
    // out.
    const __m512i sides = _mm512_set1_epi32(static_cast<int32_t>(0xFFFF0001u));
    __m512i differenceLow = zero;
    __m512i differenceHigh = zero;
#pragma GCC unroll 16
    for (int32_t t = 0; t < half; ++t) {
        const __m512i& mirror = u[Taps - 1 - t];
        differenceLow = _mm512_add_epi32(
            differenceLow, _mm512_madd_epi16(_mm512_unpacklo_epi16(u[t], mirror), sides));
        differenceHigh = _mm512_add_epi32(
            differenceHigh, _mm512_madd_epi16(_mm512_unpackhi_epi16(u[t], mirror), sides));
    }
    // Restored to unsigned form before zero-extension into 32-bit lanes, as limitOvershoot
    // compares unsigned values.
    smallest = offsetSamples(smallest);
    largest = offsetSamples(largest);
    const __m512i limitedLow =
        limitOvershoot(_mm512_unpacklo_epi16(packed, zero), _mm512_unpacklo_epi16(smallest, zero),
                       _mm512_unpacklo_epi16(largest, zero), differenceLow);
    const __m512i limitedHigh =
        limitOvershoot(_mm512_unpackhi_epi16(packed, zero), _mm512_unpackhi_epi16(smallest, zero),
                       _mm512_unpackhi_epi16(largest, zero), differenceHigh);
    return saturateToU16(limitedLow, limitedHigh);
}

template <int Taps, bool Limit>
KESTRUNE_AVX512 int32_t filterBlocks(const unsigned short* const* window, const int32_t* kernel,
                                     int32_t shift, unsigned short* d, int32_t first, int32_t end) {
    const Kernel laid = layOut(kernel, Taps);
    const __m512i count = _mm512_set1_epi32(shift);
    // Held in registers: the stores to d could otherwise alias the pointers.
    const unsigned short* rows[Taps];
    for (int32_t t = 0; t < Taps; ++t) {
        rows[t] = window[t];
    }
    int32_t x = first;
    // Only whole blocks of 32 are filtered. If end - first < 32, first is returned unchanged, and
    // the caller does [x, end).
    for (; x + 32 <= end; x += 32) {
        __m512i u[Taps];
#pragma GCC unroll 16
        for (int32_t t = 0; t < Taps; ++t) {
            u[t] = offsetSamples(_mm512_loadu_si512(rows[t] + x));
        }
        _mm512_storeu_si512(d + x, filterThirtyTwo<Taps, Limit>(u, laid, count));
    }
    return x;
}

// Column c of thirty-two rows as one vector: rows 8q to 8q + 7 in quarter
// q. Each quarter is done on its own, so that eight rows at a time share the
// first-level cache.
KESTRUNE_AVX512 void transposeIn(const unsigned short* const* rows, int32_t n, __m512i* columns) {
    const __m128i offset = _mm_set1_epi16(static_cast<short>(0x8000));
    // n rounded down to a multiple of eight; the remaining columns are gathered one sample at a
    // time below.
    const int32_t blocks = n / 8 * 8;
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        for (int32_t c = 0; c < blocks; c += 8) {
            __m128i block[8];
#pragma GCC unroll 16
            for (int32_t r = 0; r < 8; ++r) {
                block[r] =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[8 * quarter + r] + c));
            }
            simd_filter::transpose8x8(block);
#pragma GCC unroll 16
            for (int32_t i = 0; i < 8; ++i) {
                // Quarter q of column vector c + i lies 16q bytes into it, which is aligned
                // because `columns` starts on a 64-byte boundary.
                _mm_store_si128(reinterpret_cast<__m128i*>(columns + c + i) + quarter,
                                _mm_xor_si128(block[i], offset));
            }
        }
    }
    for (int32_t c = blocks; c < n; ++c) {
        alignas(64) unsigned short lanes[32];
        for (int32_t r = 0; r < 32; ++r) {
            lanes[r] = rows[r][c];
        }
        // The aligned load needs `lanes` at 64 bytes, as declared.
        columns[c] = offsetSamples(_mm512_load_si512(lanes));
    }
}

KESTRUNE_AVX512 void transposeOut(const __m512i* columns, int32_t n, unsigned short* const* rows) {
    const int32_t blocks = n / 8 * 8;
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        for (int32_t c = 0; c < blocks; c += 8) {
            __m128i block[8];
#pragma GCC unroll 16
            for (int32_t i = 0; i < 8; ++i) {
                block[i] =
                    _mm_load_si128(reinterpret_cast<const __m128i*>(columns + c + i) + quarter);
            }
            simd_filter::transpose8x8(block);
#pragma GCC unroll 16
            for (int32_t r = 0; r < 8; ++r) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[8 * quarter + r] + c), block[r]);
            }
        }
    }
    for (int32_t c = blocks; c < n; ++c) {
        alignas(64) unsigned short lanes[32];
        _mm512_store_si512(lanes, columns[c]);
        for (int32_t r = 0; r < 32; ++r) {
            rows[r][c] = lanes[r];
        }
    }
}

// `count` vectors of scratch at a 64-byte boundary, kept by the calling
// thread between frames, so that a warm frame allocates nothing.
template <int Slot>
__m512i* scratch(size_t count) {
    constexpr uintptr_t kAlignment = 64;
    // Each Slot has its own buffer, so the columns and results of one thread never overlap. The
    // buffer only grows.
    thread_local std::vector<unsigned char> memory;
    // The extra kAlignment bytes keep count * 64 bytes available after rounding the start up.
    const size_t bytes = count * 64 + kAlignment;
    if (memory.size() < bytes) {
        memory.resize(bytes);
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory.data());
    return reinterpret_cast<__m512i*>((start + kAlignment - 1) & ~(kAlignment - 1));
}

template <int Taps, bool Limit>
KESTRUNE_AVX512 void filterRowBlock(const unsigned short* const* in, int32_t n,
                                    unsigned short* const* out, int32_t outputs,
                                    const filter_avx2::RowWalk& walk) {
    constexpr int32_t half = Taps / 2;
    // Room supplied in the walk is used as n and `outputs` 64-byte vectors.
    __m512i* columns = walk.columns != nullptr ? static_cast<__m512i*>(walk.columns)
                                               : scratch<0>(static_cast<size_t>(n));
    __m512i* results = walk.results != nullptr ? static_cast<__m512i*>(walk.results)
                                               : scratch<1>(static_cast<size_t>(outputs));
    // Every phase's kernel is laid out once per call; filterRows has already checked that phases
    // fits the array.
    Kernel kernels[filter_avx2::kMaxPhases];
    for (int32_t p = 0; p < walk.phases; ++p) {
        kernels[p] = layOut(walk.kernels[p], Taps);
    }
    const __m512i count = _mm512_set1_epi32(walk.shift);
    transposeIn(in, n, columns);
    // An output is interior when x - half >= 0 and x + half < n - 1. For example, with 9 taps and
    // n = 100, interiorEnd is 95, and x = 94 reads columns 90..98.
    const int32_t interiorEnd = n - half - 1;
    int32_t x = 0;
    int32_t p = 0;
    __m512i window[Taps];
    for (int32_t k = 0; k < outputs; ++k) {
        if (x >= half && x < interiorEnd) {
            results[k] = filterThirtyTwo<Taps, Limit>(columns + x - half, kernels[p], count);
        } else {
            // Border windows replicate the first or last column, and the limiter is never applied
            // to them.
            for (int32_t t = 0; t < Taps; ++t) {
                int32_t i = x - half + t;
                i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
                window[t] = columns[i];
            }
            results[k] = filterThirtyTwo<Taps, false>(window, kernels[p], count);
        }
        // With steps {2, 3}, for example, successive centres are 0, 2, 5, 7, 10.
        x += walk.steps[p];
        p = p + 1 == walk.phases ? 0 : p + 1;
    }
    // Each of the 32 output rows receives `outputs` samples.
    transposeOut(results, outputs, out);
}

}  // namespace

bool filterRows(const unsigned short* const* in, int32_t n, unsigned short* const* out,
                int32_t outputs, const filter_avx2::RowWalk& walk) {
    // Bad counts return false before anything is read or written, as do tap counts other than 7
    // and 9.
    if (walk.phases < 1 || walk.phases > filter_avx2::kMaxPhases || n < 1 || outputs < 1) {
        return false;
    }
    if (walk.taps == 7) {
        walk.limit ? filterRowBlock<7, true>(in, n, out, outputs, walk)
                   : filterRowBlock<7, false>(in, n, out, outputs, walk);
        return true;
    }
    if (walk.taps == 9) {
        walk.limit ? filterRowBlock<9, true>(in, n, out, outputs, walk)
                   : filterRowBlock<9, false>(in, n, out, outputs, walk);
        return true;
    }
    return false;
}

bool available() {
    // The processor is queried only once, on the first call.
    static const bool supported =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return supported;
}

// Same contract as the AVX2 form, except that the return value is a multiple of 32 past `first`.
int32_t filterColumns(const unsigned short* const* window, const int32_t* kernel, int32_t taps,
                      int32_t shift, bool limit, unsigned short* d, int32_t first, int32_t end) {
    if (taps == 7) {
        return limit ? filterBlocks<7, true>(window, kernel, shift, d, first, end)
                     : filterBlocks<7, false>(window, kernel, shift, d, first, end);
    }
    if (taps == 9) {
        return limit ? filterBlocks<9, true>(window, kernel, shift, d, first, end)
                     : filterBlocks<9, false>(window, kernel, shift, d, first, end);
    }
    return first;
}

}  // namespace filter_avx512
