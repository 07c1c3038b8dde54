#pragma once

// SSE2 building blocks of the fixed-point downscaling passes. Samples are
// offset by -32768 into signed 16-bit lanes so that pmaddwd can multiply them
// with 16-bit coefficients; the offset is added back as a per-kernel bias.
// Every result equals the plain 32-bit sum of coefficient times sample as
// long as that sum fits 32 bits and each coefficient fits 16 bits.

#include <emmintrin.h>

#include <cstdint>

namespace simd_filter {

// One vector as an element of a container (the vector type's attributes do
// not survive as a template argument). The elements are contiguous.
struct Lanes {
    __m128i v;
};
static_assert(sizeof(Lanes) == sizeof(__m128i), "Lanes are packed vectors");

inline __m128i offsetSamples(__m128i samples) {
    return _mm_xor_si128(samples, _mm_set1_epi16(static_cast<short>(0x8000)));
}

inline __m128i load8(const unsigned short* at) {
    return offsetSamples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// Lane i of the result is the sum of the four lanes of argument i.
inline __m128i sum4(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Signed 32-bit values clamped to 0..65535, as eight unsigned 16-bit lanes.
inline __m128i saturateToU16(__m128i low, __m128i high) {
    const __m128i offset = _mm_set1_epi32(32768);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(low, offset), _mm_sub_epi32(high, offset));
    return offsetSamples(packed);
}

// The low four unsigned 16-bit lanes widened to 32 bits.
inline __m128i widenLow(__m128i u16) {
    return _mm_unpacklo_epi16(u16, _mm_setzero_si128());
}

inline __m128i select(__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

inline __m128i min32(__m128i a, __m128i b) {
    return select(_mm_cmpgt_epi32(a, b), b, a);
}

inline __m128i max32(__m128i a, __m128i b) {
    return select(_mm_cmpgt_epi32(a, b), a, b);
}

// Truncating division by 1023 of values 0..2^23 (a float estimate, corrected).
inline __m128i divide1023(__m128i y) {
    __m128i q = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(y), _mm_set1_ps(1.0f / 1023.0f)));
    const __m128i r = _mm_sub_epi32(y, _mm_sub_epi32(_mm_slli_epi32(q, 10), q));
    q = _mm_sub_epi32(q, _mm_cmpgt_epi32(r, _mm_set1_epi32(1022)));
    return _mm_add_epi32(q, _mm_cmplt_epi32(r, _mm_setzero_si128()));
}

// Products of values below 32768 (the upper 16 bits of both are 0 in the lanes used).
inline __m128i multiplySmall(__m128i a, __m128i b) {
    return _mm_madd_epi16(a, b);
}

// The overshoot limiter on four samples: v outside [m, M] is limited to 7/8 m
// or 9/8 M, then blended towards the bound by the edge weight from the
// difference of the window's two sides. Lanes are 32-bit.
inline __m128i limitOvershoot(__m128i v, __m128i m, __m128i M, __m128i sideDifference) {
    const __m128i sign = _mm_srai_epi32(sideDifference, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(sideDifference, sign), sign);
    const __m128i w = min32(_mm_srai_epi32(magnitude, 2), _mm_set1_epi32(1023));
    // ((1023 - w) lo + w m) / 1023 = lo + w (m - lo) / 1023 with lo <= m.
    const __m128i lo = max32(v, _mm_srai_epi32(_mm_sub_epi32(_mm_slli_epi32(m, 3), m), 3));
    const __m128i below = _mm_add_epi32(lo, divide1023(multiplySmall(w, _mm_sub_epi32(m, lo))));
    // ((1023 - w) hi + w M) / 1023 = hi - ceil(w (hi - M) / 1023) with hi >= M.
    const __m128i hi = min32(v, _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(M, 3), M), 3));
    const __m128i above = _mm_sub_epi32(
        hi,
        divide1023(_mm_add_epi32(multiplySmall(w, _mm_sub_epi32(hi, M)), _mm_set1_epi32(1022))));
    return select(_mm_cmplt_epi32(v, m), below, select(_mm_cmpgt_epi32(v, M), above, v));
}

// A kernel laid out for whole rows at once: pairs of taps in 32-bit lanes.
struct ColumnKernel {
    __m128i pairs[5];
    __m128i bias;
};

inline ColumnKernel makeColumnKernel(const int32_t* c, int32_t taps) {
    ColumnKernel kernel;
    int32_t sum = 0;
    for (int32_t pair = 0; pair < 5; ++pair) {
        const int32_t first = 2 * pair < taps ? c[2 * pair] : 0;
        const int32_t second = 2 * pair + 1 < taps ? c[2 * pair + 1] : 0;
        sum += first + second;
        kernel.pairs[pair] = _mm_set1_epi32(
            static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16) |
                                 static_cast<uint16_t>(first)));
    }
    kernel.bias = _mm_set1_epi32(static_cast<int32_t>(32768LL * sum));
    return kernel;
}

// Sums of eight adjacent columns from Taps rows (offset samples).
template <int Taps>
inline void columnSums(const __m128i* samples, const ColumnKernel& kernel, __m128i& low,
                       __m128i& high) {
    low = kernel.bias;
    high = kernel.bias;
    for (int32_t t = 0; t < Taps; t += 2) {
        const __m128i second = t + 1 < Taps ? samples[t + 1] : _mm_setzero_si128();
        const __m128i& pair = kernel.pairs[t / 2];
        low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(samples[t], second), pair));
        high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(samples[t], second), pair));
    }
}

// Eight outputs, one a lane, from Taps vectors of offset samples: the sum,
// shifted and clamped to 16 bits, then limited when Limit is set.
template <int Taps, bool Limit, int Shift>
inline __m128i filterEight(const __m128i* u, const ColumnKernel& kernel) {
    constexpr int32_t half = Taps / 2;
    __m128i low;
    __m128i high;
    columnSums<Taps>(u, kernel, low, high);
    __m128i packed = saturateToU16(_mm_srai_epi32(low, Shift), _mm_srai_epi32(high, Shift));
    if (!Limit) {
        return packed;
    }
    // Side sums taken as differences of mirrored pairs: the offsets cancel.
    const __m128i sides = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0001u));
    __m128i smallest = u[0];
    __m128i largest = u[0];
    for (int32_t t = 1; t < Taps; ++t) {
        smallest = _mm_min_epi16(smallest, u[t]);
        largest = _mm_max_epi16(largest, u[t]);
    }
    __m128i differenceLow = _mm_setzero_si128();
    __m128i differenceHigh = _mm_setzero_si128();
    for (int32_t t = 0; t < half; ++t) {
        const __m128i& mirror = u[Taps - 1 - t];
        differenceLow =
            _mm_add_epi32(differenceLow, _mm_madd_epi16(_mm_unpacklo_epi16(u[t], mirror), sides));
        differenceHigh =
            _mm_add_epi32(differenceHigh, _mm_madd_epi16(_mm_unpackhi_epi16(u[t], mirror), sides));
    }
    smallest = offsetSamples(smallest);
    largest = offsetSamples(largest);
    const __m128i zero = _mm_setzero_si128();
    const __m128i limitedLow =
        limitOvershoot(widenLow(packed), widenLow(smallest), widenLow(largest), differenceLow);
    const __m128i limitedHigh =
        limitOvershoot(_mm_unpackhi_epi16(packed, zero), _mm_unpackhi_epi16(smallest, zero),
                       _mm_unpackhi_epi16(largest, zero), differenceHigh);
    return saturateToU16(limitedLow, limitedHigh);
}

// Transposes eight vectors of eight 16-bit lanes in place. Always inlined:
// the AVX2 passes use it too.
__attribute__((always_inline)) inline void transpose8x8(__m128i* v) {
    const __m128i b0 = _mm_unpacklo_epi16(v[0], v[1]);
    const __m128i b1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i b2 = _mm_unpacklo_epi16(v[2], v[3]);
    const __m128i b3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i b4 = _mm_unpacklo_epi16(v[4], v[5]);
    const __m128i b5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i b6 = _mm_unpacklo_epi16(v[6], v[7]);
    const __m128i b7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i c0 = _mm_unpacklo_epi32(b0, b2);
    const __m128i c1 = _mm_unpackhi_epi32(b0, b2);
    const __m128i c2 = _mm_unpacklo_epi32(b1, b3);
    const __m128i c3 = _mm_unpackhi_epi32(b1, b3);
    const __m128i c4 = _mm_unpacklo_epi32(b4, b6);
    const __m128i c5 = _mm_unpackhi_epi32(b4, b6);
    const __m128i c6 = _mm_unpacklo_epi32(b5, b7);
    const __m128i c7 = _mm_unpackhi_epi32(b5, b7);
    v[0] = _mm_unpacklo_epi64(c0, c4);
    v[1] = _mm_unpackhi_epi64(c0, c4);
    v[2] = _mm_unpacklo_epi64(c1, c5);
    v[3] = _mm_unpackhi_epi64(c1, c5);
    v[4] = _mm_unpacklo_epi64(c2, c6);
    v[5] = _mm_unpackhi_epi64(c2, c6);
    v[6] = _mm_unpacklo_epi64(c3, c7);
    v[7] = _mm_unpackhi_epi64(c3, c7);
}

// Columns [0, n) of eight rows as n vectors of offset samples, one a column.
inline void transposeRowsIn(const unsigned short* const* rows, int32_t n, __m128i* columns) {
    int32_t c = 0;
    for (; c + 8 <= n; c += 8) {
        __m128i block[8];
        for (int32_t r = 0; r < 8; ++r) {
            block[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + c));
        }
        transpose8x8(block);
        for (int32_t i = 0; i < 8; ++i) {
            columns[c + i] = offsetSamples(block[i]);
        }
    }
    for (; c < n; ++c) {
        columns[c] = offsetSamples(
            _mm_setr_epi16(static_cast<short>(rows[0][c]), static_cast<short>(rows[1][c]),
                           static_cast<short>(rows[2][c]), static_cast<short>(rows[3][c]),
                           static_cast<short>(rows[4][c]), static_cast<short>(rows[5][c]),
                           static_cast<short>(rows[6][c]), static_cast<short>(rows[7][c])));
    }
}

// The inverse for results: n vectors of eight rows' samples into the rows.
inline void transposeRowsOut(const __m128i* columns, int32_t n, unsigned short* const* rows) {
    int32_t c = 0;
    for (; c + 8 <= n; c += 8) {
        __m128i block[8];
        for (int32_t i = 0; i < 8; ++i) {
            block[i] = columns[c + i];
        }
        transpose8x8(block);
        for (int32_t r = 0; r < 8; ++r) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[r] + c), block[r]);
        }
    }
    for (; c < n; ++c) {
        alignas(16) unsigned short lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), columns[c]);
        for (int32_t r = 0; r < 8; ++r) {
            rows[r][c] = lanes[r];
        }
    }
}

}  // namespace simd_filter
