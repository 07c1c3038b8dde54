/*
 * Filters 16 columns of one output row at a time from 7 or 9 input rows with integer coefficients
 * using AVX2, optionally limiting overshoot past the local sample range. window[t] points at the
 * input row for tap t, and kernel holds one coefficient per tap. Each sum is shifted right by
 * shift and saturated to 0..65535. filterColumns picks the unrolled variant and returns where it
 * stopped, leaving the columns from there to end unwritten. available tells whether the processor
 * can run any of it.
 */
#include "nodes/scale/engines/ColumnFilterAvx2.h"

#include <immintrin.h>

// Everything here is compiled for AVX2 and called only after the processor
// said it has it; nothing inline is shared with the other passes.
#define KESTRUNE_AVX2 __attribute__((target("avx2")))

namespace column_filter_avx2 {
namespace {

// XOR with 0x8000 turns an unsigned 16-bit sample into the signed value minus 32768 and back
// again, so signed instructions can work on samples.
KESTRUNE_AVX2 inline __m256i offsetSamples(__m256i v) {
    return _mm256_xor_si256(v, _mm256_set1_epi16(static_cast<short>(0x8000)));
}

// Packs 32-bit values into unsigned 16 bits with saturation. Subtracting 32768 lets the signed
// pack saturate to -32768..32767, which the XOR then maps to 0..65535. Example: 70000 becomes
// 65535 and -5 becomes 0.
KESTRUNE_AVX2 inline __m256i saturateToU16(__m256i low, __m256i high) {
    const __m256i offset = _mm256_set1_epi32(32768);
    return offsetSamples(
        _mm256_packs_epi32(_mm256_sub_epi32(low, offset), _mm256_sub_epi32(high, offset)));
}

// Truncating division by 1023 of values 0..2^23 (a float estimate, corrected).
KESTRUNE_AVX2 inline __m256i divide1023(__m256i y) {
    // The float estimate can be off by one in either direction. A remainder r outside 0..1022
    // moves q by one, since a compare mask is -1 where it is true.
    __m256i q =
        _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(y), _mm256_set1_ps(1.0f / 1023.0f)));
    const __m256i r = _mm256_sub_epi32(y, _mm256_mullo_epi32(q, _mm256_set1_epi32(1023)));
    q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, _mm256_set1_epi32(1022)));
    return _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), r));
}

KESTRUNE_AVX2 inline __m256i limitOvershoot(__m256i v, __m256i m, __m256i M,
                                            __m256i sideDifference) {
    // w runs from 0 to 1023 and grows with the difference between the two sides of the window: a
    // quarter of that difference, capped at 1023.
    const __m256i w = _mm256_min_epi32(_mm256_srai_epi32(_mm256_abs_epi32(sideDifference), 2),
                                       _mm256_set1_epi32(1023));
    // A value below the window minimum m is first limited to 7/8 of m, then pulled toward m by
    // w/1023 of the remaining gap. Example: with m 800, v 600 and w 1023, lo is 700 and the result
    // is 800; with w 0 it stays 700.
    const __m256i lo =
        _mm256_max_epi32(v, _mm256_srai_epi32(_mm256_mullo_epi32(m, _mm256_set1_epi32(7)), 3));
    const __m256i below =
        _mm256_add_epi32(lo, divide1023(_mm256_mullo_epi32(w, _mm256_sub_epi32(m, lo))));
    // A value above the maximum M is limited to 9/8 of M, then pulled toward M by w/1023 of the
    // gap; adding 1022 makes that division round up.
    const __m256i hi =
        _mm256_min_epi32(v, _mm256_srai_epi32(_mm256_mullo_epi32(M, _mm256_set1_epi32(9)), 3));
    const __m256i above = _mm256_sub_epi32(
        hi, divide1023(_mm256_add_epi32(_mm256_mullo_epi32(w, _mm256_sub_epi32(hi, M)),
                                        _mm256_set1_epi32(1022))));
    // Values within m..M pass through unchanged.
    const __m256i outside = _mm256_blendv_epi8(v, above, _mm256_cmpgt_epi32(v, M));
    return _mm256_blendv_epi8(outside, below, _mm256_cmpgt_epi32(m, v));
}

template <int Taps, bool Limit>
KESTRUNE_AVX2 int32_t filterBlocks(const unsigned short* const* window, const int32_t* kernel,
                                   int32_t shift, unsigned short* d, int32_t first, int32_t end) {
    constexpr int32_t half = Taps / 2;
    constexpr int32_t pairs = (Taps + 1) / 2;
    __m256i pair[pairs];
    int32_t sum = 0;
    // Coefficients are packed in pairs as two 16-bit halves with a in the low half, so madd on an
    // interleaved sample pair gives a*u[t] + b*u[t+1]. Each coefficient must fit in 16 signed
    // bits. With an odd tap count the last coefficient is paired with 0.
    for (int32_t p = 0; p < pairs; ++p) {
        const int32_t a = kernel[2 * p];
        const int32_t b = 2 * p + 1 < Taps ? kernel[2 * p + 1] : 0;
        sum += a + b;
        pair[p] = _mm256_set1_epi32(static_cast<int32_t>(
            (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16) | static_cast<uint16_t>(a)));
    }
    // The samples are read minus 32768, which takes 32768 times the kernel sum off every total;
    // the bias adds that back.
    const __m256i bias = _mm256_set1_epi32(static_cast<int32_t>(32768LL * sum));
    const __m128i count = _mm_cvtsi32_si128(shift);
    // The 16-bit pair (+1, -1), so madd on a sample interleaved with its mirror gives their
    // difference.
    const __m256i sides = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0001u));
    const __m256i zero = _mm256_setzero_si256();
    int32_t x = first;
    for (; x + 16 <= end; x += 16) {
        __m256i u[Taps];
        for (int32_t t = 0; t < Taps; ++t) {
            u[t] =
                offsetSamples(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window[t] + x)));
        }
        __m256i low = bias;
        __m256i high = bias;
        // unpacklo and unpackhi work inside each 128-bit half, so low holds columns 0-3 and 8-11
        // and high holds 4-7 and 12-15. The pack below also works per half, which restores the
        // order.
        for (int32_t t = 0; t < Taps; t += 2) {
            const __m256i second = t + 1 < Taps ? u[t + 1] : zero;
            low = _mm256_add_epi32(
                low, _mm256_madd_epi16(_mm256_unpacklo_epi16(u[t], second), pair[t / 2]));
            high = _mm256_add_epi32(
                high, _mm256_madd_epi16(_mm256_unpackhi_epi16(u[t], second), pair[t / 2]));
        }
        __m256i packed = saturateToU16(_mm256_sra_epi32(low, count), _mm256_sra_epi32(high, count));
        if (Limit) {
            // Signed min and max on the offset samples give the same order as on the unsigned
            // samples.
            __m256i smallest = u[0];
            __m256i largest = u[0];
            for (int32_t t = 1; t < Taps; ++t) {
                smallest = _mm256_min_epi16(smallest, u[t]);
                largest = _mm256_max_epi16(largest, u[t]);
            }
            __m256i differenceLow = zero;
            __m256i differenceHigh = zero;
            // Sums the left-side samples minus their mirrored right-side samples; with an odd tap
            // count the middle tap is left out.
            for (int32_t t = 0; t < half; ++t) {
                const __m256i& mirror = u[Taps - 1 - t];
                differenceLow = _mm256_add_epi32(
                    differenceLow, _mm256_madd_epi16(_mm256_unpacklo_epi16(u[t], mirror), sides));
                differenceHigh = _mm256_add_epi32(
                    differenceHigh, _mm256_madd_epi16(_mm256_unpackhi_epi16(u[t], mirror), sides));
            }
            smallest = offsetSamples(smallest);
            largest = offsetSamples(largest);
            // Widened with the same per-half unpack as the sums, so the lanes of the result,
            // minimum, maximum and side difference line up.
            const __m256i limitedLow = limitOvershoot(
                _mm256_unpacklo_epi16(packed, zero), _mm256_unpacklo_epi16(smallest, zero),
                _mm256_unpacklo_epi16(largest, zero), differenceLow);
            const __m256i limitedHigh = limitOvershoot(
                _mm256_unpackhi_epi16(packed, zero), _mm256_unpackhi_epi16(smallest, zero),
                _mm256_unpackhi_epi16(largest, zero), differenceHigh);
            packed = saturateToU16(limitedLow, limitedHigh);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), packed);
    }
    // The first column not written, fewer than 16 columns before end.
    return x;
}

}  // namespace

bool available() {
    // Queried once and kept.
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
    // Other tap counts write nothing, and returning first reports that no column was done.
    return first;
}

}  // namespace column_filter_avx2
