#include "nodes/scale/engines/FilterAvx2.h"

#include <immintrin.h>

#include <cstdint>

#include <vector>

#include "nodes/scale/engines/SimdFilter.h"

// Everything here is compiled for AVX2 and called only after the processor
// said it has it. Of the other passes it shares only the SSE2 transpose,
// which is inlined and needs nothing beyond SSE2.
#define KESTRUNE_AVX2 __attribute__((target("avx2")))
// The tap loops are unrolled and the block filter inlined: left as loops and
// calls, their indexing and spills cost more than the arithmetic.

namespace filter_avx2 {
namespace {

KESTRUNE_AVX2 inline __m256i offsetSamples(__m256i v) {
    return _mm256_xor_si256(v, _mm256_set1_epi16(static_cast<short>(0x8000)));
}

KESTRUNE_AVX2 inline __m256i saturateToU16(__m256i low, __m256i high) {
    const __m256i offset = _mm256_set1_epi32(32768);
    return offsetSamples(
        _mm256_packs_epi32(_mm256_sub_epi32(low, offset), _mm256_sub_epi32(high, offset)));
}

// Truncating division by 1023 of values 0..2^23 + 2^11: with t = y + 1,
// (t + (t + t / 1024) / 1024) / 1024, exact over that range.
KESTRUNE_AVX2 inline __m256i divide1023(__m256i y) {
    const __m256i t = _mm256_add_epi32(y, _mm256_set1_epi32(1));
    const __m256i u = _mm256_add_epi32(t, _mm256_srli_epi32(t, 10));
    return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(u, 10)), 10);
}

// The plain limiter on eight samples in 32-bit lanes. Only one side applies to
// a sample, so one product and one division serve both:
//   below m: lo = max(v, 7m/8),  lo + w (m - lo) / 1023
//   above M: hi = min(v, 9M/8),  hi - ceil(w (hi - M) / 1023)
// with w <= 1023 and the differences <= 8192, so pmaddwd forms the product.
KESTRUNE_AVX2 inline __m256i limitOvershoot(__m256i v, __m256i m, __m256i M,
                                            __m256i sideDifference) {
    const __m256i w = _mm256_min_epi32(_mm256_srai_epi32(_mm256_abs_epi32(sideDifference), 2),
                                       _mm256_set1_epi32(1023));
    const __m256i below = _mm256_cmpgt_epi32(m, v);
    const __m256i above = _mm256_cmpgt_epi32(v, M);
    const __m256i lo =
        _mm256_max_epi32(v, _mm256_srli_epi32(_mm256_sub_epi32(_mm256_slli_epi32(m, 3), m), 3));
    const __m256i hi =
        _mm256_min_epi32(v, _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(M, 3), M), 3));
    const __m256i near = _mm256_blendv_epi8(hi, lo, below);
    const __m256i bound = _mm256_blendv_epi8(M, m, below);
    const __m256i product = _mm256_madd_epi16(w, _mm256_abs_epi32(_mm256_sub_epi32(near, bound)));
    const __m256i step =
        divide1023(_mm256_add_epi32(product, _mm256_and_si256(above, _mm256_set1_epi32(1022))));
    // +step below, -step above.
    const __m256i limited = _mm256_add_epi32(
        near, _mm256_sign_epi32(step, _mm256_or_si256(above, _mm256_set1_epi32(1))));
    return _mm256_blendv_epi8(v, limited, _mm256_or_si256(below, above));
}

// A kernel as pairs of 16-bit taps in 32-bit lanes, for pmaddwd.
struct alignas(32) Kernel {
    __m256i pairs[5];
    __m256i bias;
};

KESTRUNE_AVX2 Kernel layOut(const int32_t* kernel, int32_t taps) {
    Kernel laid;
    int32_t sum = 0;
    for (int32_t p = 0; p < 5; ++p) {
        const int32_t a = 2 * p < taps ? kernel[2 * p] : 0;
        const int32_t b = 2 * p + 1 < taps ? kernel[2 * p + 1] : 0;
        sum += a + b;
        laid.pairs[p] = _mm256_set1_epi32(static_cast<int32_t>(
            (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16) | static_cast<uint16_t>(a)));
    }
    laid.bias = _mm256_set1_epi32(static_cast<int32_t>(32768LL * sum));
    return laid;
}

// Sixteen outputs, one a lane, from Taps vectors of offset samples.
template <int Taps, bool Limit>
KESTRUNE_AVX2 __attribute__((always_inline)) inline __m256i filterSixteen(const __m256i* u,
                                                                          const Kernel& kernel,
                                                                          __m128i shift) {
    constexpr int32_t half = Taps / 2;
    const __m256i zero = _mm256_setzero_si256();
    __m256i low = kernel.bias;
    __m256i high = kernel.bias;
#pragma GCC unroll 16
    for (int32_t t = 0; t < Taps; t += 2) {
        const __m256i second = t + 1 < Taps ? u[t + 1] : zero;
        low = _mm256_add_epi32(
            low, _mm256_madd_epi16(_mm256_unpacklo_epi16(u[t], second), kernel.pairs[t / 2]));
        high = _mm256_add_epi32(
            high, _mm256_madd_epi16(_mm256_unpackhi_epi16(u[t], second), kernel.pairs[t / 2]));
    }
    __m256i packed = saturateToU16(_mm256_sra_epi32(low, shift), _mm256_sra_epi32(high, shift));
    if (!Limit) {
        return packed;
    }
    __m256i smallest = u[0];
    __m256i largest = u[0];
#pragma GCC unroll 16
    for (int32_t t = 1; t < Taps; ++t) {
        smallest = _mm256_min_epi16(smallest, u[t]);
        largest = _mm256_max_epi16(largest, u[t]);
    }
    // The limiter changes only samples outside their window's range: most
    // blocks of sixteen have none.
    const __m256i offsetPacked = offsetSamples(packed);
    const __m256i outsideRange = _mm256_or_si256(_mm256_cmpgt_epi16(smallest, offsetPacked),
                                                 _mm256_cmpgt_epi16(offsetPacked, largest));
    if (_mm256_testz_si256(outsideRange, outsideRange)) {
        return packed;
    }
    const __m256i sides = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0001u));
    __m256i differenceLow = zero;
    __m256i differenceHigh = zero;
#pragma GCC unroll 16
    for (int32_t t = 0; t < half; ++t) {
        const __m256i& mirror = u[Taps - 1 - t];
        differenceLow = _mm256_add_epi32(
            differenceLow, _mm256_madd_epi16(_mm256_unpacklo_epi16(u[t], mirror), sides));
        differenceHigh = _mm256_add_epi32(
            differenceHigh, _mm256_madd_epi16(_mm256_unpackhi_epi16(u[t], mirror), sides));
    }
    smallest = offsetSamples(smallest);
    largest = offsetSamples(largest);
    const __m256i limitedLow =
        limitOvershoot(_mm256_unpacklo_epi16(packed, zero), _mm256_unpacklo_epi16(smallest, zero),
                       _mm256_unpacklo_epi16(largest, zero), differenceLow);
    const __m256i limitedHigh =
        limitOvershoot(_mm256_unpackhi_epi16(packed, zero), _mm256_unpackhi_epi16(smallest, zero),
                       _mm256_unpackhi_epi16(largest, zero), differenceHigh);
    return saturateToU16(limitedLow, limitedHigh);
}

template <int Taps, bool Limit>
KESTRUNE_AVX2 int32_t filterBlocks(const unsigned short* const* window, const int32_t* kernel,
                                   int32_t shift, unsigned short* d, int32_t first, int32_t end) {
    const Kernel laid = layOut(kernel, Taps);
    const __m128i count = _mm_cvtsi32_si128(shift);
    int32_t x = first;
    for (; x + 16 <= end; x += 16) {
        __m256i u[Taps];
#pragma GCC unroll 16
        for (int32_t t = 0; t < Taps; ++t) {
            u[t] =
                offsetSamples(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window[t] + x)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            filterSixteen<Taps, Limit>(u, laid, count));
    }
    return x;
}

// Column c of sixteen rows as one vector: rows 0 to 7 in the low half. Each
// half is done on its own: sixteen rows a power of two apart would not share
// the first-level cache.
KESTRUNE_AVX2 void transposeIn(const unsigned short* const* rows, int32_t n, __m256i* columns) {
    const __m128i offset = _mm_set1_epi16(static_cast<short>(0x8000));
    const int32_t blocks = n / 8 * 8;
    for (int32_t half = 0; half < 2; ++half) {
        for (int32_t c = 0; c < blocks; c += 8) {
            __m128i block[8];
#pragma GCC unroll 16
            for (int32_t r = 0; r < 8; ++r) {
                block[r] =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[8 * half + r] + c));
            }
            simd_filter::transpose8x8(block);
#pragma GCC unroll 16
            for (int32_t i = 0; i < 8; ++i) {
                _mm_store_si128(reinterpret_cast<__m128i*>(columns + c + i) + half,
                                _mm_xor_si128(block[i], offset));
            }
        }
    }
    for (int32_t c = blocks; c < n; ++c) {
        alignas(32) unsigned short lanes[16];
        for (int32_t r = 0; r < 16; ++r) {
            lanes[r] = rows[r][c];
        }
        columns[c] = offsetSamples(_mm256_load_si256(reinterpret_cast<const __m256i*>(lanes)));
    }
}

KESTRUNE_AVX2 void transposeOut(const __m256i* columns, int32_t n, unsigned short* const* rows) {
    const int32_t blocks = n / 8 * 8;
    for (int32_t half = 0; half < 2; ++half) {
        for (int32_t c = 0; c < blocks; c += 8) {
            __m128i block[8];
#pragma GCC unroll 16
            for (int32_t i = 0; i < 8; ++i) {
                block[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(columns + c + i) + half);
            }
            simd_filter::transpose8x8(block);
#pragma GCC unroll 16
            for (int32_t r = 0; r < 8; ++r) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[8 * half + r] + c), block[r]);
            }
        }
    }
    for (int32_t c = blocks; c < n; ++c) {
        alignas(32) unsigned short lanes[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), columns[c]);
        for (int32_t r = 0; r < 16; ++r) {
            rows[r][c] = lanes[r];
        }
    }
}

// `count` vectors of scratch at a 32-byte boundary, kept by the calling
// thread between frames, so that a warm frame allocates nothing.
template <int Slot>
__m256i* scratch(size_t count) {
    // Outside AVX2 code the vector type claims only 16-byte alignment.
    constexpr uintptr_t kAlignment = 32;
    thread_local std::vector<unsigned char> memory;
    const size_t bytes = count * 32 + kAlignment;
    if (memory.size() < bytes) {
        memory.resize(bytes);
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory.data());
    return reinterpret_cast<__m256i*>((start + kAlignment - 1) & ~(kAlignment - 1));
}

template <int Taps, bool Limit>
KESTRUNE_AVX2 void filterRowBlock(const unsigned short* const* in, int32_t n,
                                  unsigned short* const* out, int32_t outputs,
                                  const RowWalk& walk) {
    constexpr int32_t half = Taps / 2;
    __m256i* columns = walk.columns != nullptr ? static_cast<__m256i*>(walk.columns)
                                               : scratch<0>(static_cast<size_t>(n));
    __m256i* results = walk.results != nullptr ? static_cast<__m256i*>(walk.results)
                                               : scratch<1>(static_cast<size_t>(outputs));
    Kernel kernels[kMaxPhases];
    for (int32_t p = 0; p < walk.phases; ++p) {
        kernels[p] = layOut(walk.kernels[p], Taps);
    }
    const __m128i count = _mm_cvtsi32_si128(walk.shift);
    transposeIn(in, n, columns);
    const int32_t interiorEnd = n - half - 1;
    int32_t x = 0;
    int32_t p = 0;
    __m256i window[Taps];
    for (int32_t k = 0; k < outputs; ++k) {
        if (x >= half && x < interiorEnd) {
            results[k] = filterSixteen<Taps, Limit>(columns + x - half, kernels[p], count);
        } else {
            for (int32_t t = 0; t < Taps; ++t) {
                int32_t i = x - half + t;
                i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
                window[t] = columns[i];
            }
            results[k] = filterSixteen<Taps, false>(window, kernels[p], count);
        }
        x += walk.steps[p];
        p = p + 1 == walk.phases ? 0 : p + 1;
    }
    transposeOut(results, outputs, out);
}

}  // namespace

bool available() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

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

bool filterRows(const unsigned short* const* in, int32_t n, unsigned short* const* out,
                int32_t outputs, const RowWalk& walk) {
    if (walk.phases < 1 || walk.phases > kMaxPhases || n < 1 || outputs < 1) {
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

}  // namespace filter_avx2
