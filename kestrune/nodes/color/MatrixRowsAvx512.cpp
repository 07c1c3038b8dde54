// AVX-512 brings fused multiply-add, which the compiler would form from a
// product and a sum: here every product and sum is rounded on its own.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include "nodes/color/MatrixRowsAvx512.h"

#include <immintrin.h>

#include "nodes/color/ColorArithmetic.h"

// Everything here is compiled for AVX-512 and called only after the processor
// said it has it; nothing inline is shared with the plain bodies. Steps
// the plain body takes are left out only where they cannot change a bit: an
// offset of 0 is neither subtracted nor added, a negative gain of 1 is not
// applied.
#define KESTRUNE_AVX512 __attribute__((target("avx512f,avx2")))
// The per-pixel bodies go into the row loop: a call per eight pixels would
// pass the results through memory.
#define KESTRUNE_AVX512_INLINE __attribute__((target("avx512f,avx2"), always_inline)) inline

// The zero-masked forms with every lane selected stand for the plain ones,
// which start from an undefined vector this compiler's headers warn about.
constexpr __mmask8 kAll = 0xff;

namespace matrix_rows_avx512 {
namespace {

using matrix_rows::RgbOutRow;
using matrix_rows::RgbRow;

// Eight samples as doubles; the offset is taken off by the caller.
KESTRUNE_AVX512_INLINE __m512d load8(const unsigned short* p) {
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm512_maskz_cvtepi32_pd(kAll, _mm256_cvtepu16_epi32(samples));
}

// roundTo16 up to the truncation: x + 0.5 limited to 65535 from above. The
// truncation gives the integer indefinite value (negative) for NaN and
// everything below -2^31, and the pack's saturation takes every negative
// value to 0, so no lower limit is needed. min returns its second operand,
// here x + 0.5, when one is NaN.
KESTRUNE_AVX512_INLINE __m256i truncated(__m512d x) {
    const __m512d y =
        _mm512_maskz_min_pd(kAll, _mm512_set1_pd(65535.0), _mm512_add_pd(x, _mm512_set1_pd(0.5)));
    return _mm512_maskz_cvttpd_epi32(kAll, y);
}

// Sixteen truncated values, columns 0..7 in `low`, as sixteen samples.
KESTRUNE_AVX512_INLINE void store16(unsigned short* p, __m256i low, __m256i high) {
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), words);
}

// Eight truncated values as eight samples.
KESTRUNE_AVX512_INLINE void store8(unsigned short* p, __m256i values) {
    const __m128i words =
        _mm_packus_epi32(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), words);
}

// (m1·g + m0·r) + m2·b.
struct MatrixRow {
    __m512d m0, m1, m2;
};

KESTRUNE_AVX512_INLINE MatrixRow broadcastRow(const std::array<double, 3>& row) {
    return MatrixRow{_mm512_set1_pd(row[0]), _mm512_set1_pd(row[1]), _mm512_set1_pd(row[2])};
}

KESTRUNE_AVX512_INLINE __m512d times(const MatrixRow& m, __m512d r, __m512d g, __m512d b) {
    return _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(m.m1, g), _mm512_mul_pd(m.m0, r)),
                         _mm512_mul_pd(m.m2, b));
}

struct Results {
    __m256i r, g, b;
};

struct Pixels {
    __m512d r, g, b;
};

// Eight pixels as doubles, less the offset unless `Offset` is false.
template <bool Offset>
KESTRUNE_AVX512_INLINE Pixels loadPixels(RgbRow in, int32_t x, __m512d o) {
    Pixels p{load8(in.r + x), load8(in.g + x), load8(in.b + x)};
    if (Offset) {
        p.r = _mm512_sub_pd(p.r, o);
        p.g = _mm512_sub_pd(p.g, o);
        p.b = _mm512_sub_pd(p.b, o);
    }
    return p;
}

// The plain matrix on eight pixels; with `Offset` false the offset is 0.
template <bool Offset>
struct MatrixBody {
    __m512d o;
    MatrixRow m0, m1, m2;

    KESTRUNE_AVX512_INLINE Results operator()(RgbRow in, int32_t x) const {
        const Pixels p = loadPixels<Offset>(in, x, o);
        __m512d c0 = times(m0, p.r, p.g, p.b);
        __m512d c1 = times(m1, p.r, p.g, p.b);
        __m512d c2 = times(m2, p.r, p.g, p.b);
        if (Offset) {
            c0 = _mm512_add_pd(c0, o);
            c1 = _mm512_add_pd(c1, o);
            c2 = _mm512_add_pd(c2, o);
        }
        return Results{truncated(c0), truncated(c1), truncated(c2)};
    }
};

// Sixteen pixels a turn, then eight.
template <class Body>
KESTRUNE_AVX512_INLINE int32_t run(const Body& body, RgbRow in, RgbOutRow out, int32_t first,
                                   int32_t end) {
    int32_t x = first;
    for (; x + 16 <= end; x += 16) {
        // Every sample of the sixteen columns is read before one is written.
        const Results low = body(in, x);
        const Results high = body(in, x + 8);
        store16(out.r + x, low.r, high.r);
        store16(out.g + x, low.g, high.g);
        store16(out.b + x, low.b, high.b);
    }
    if (x + 8 <= end) {
        const Results results = body(in, x);
        store8(out.r + x, results.r);
        store8(out.g + x, results.g);
        store8(out.b + x, results.b);
        x += 8;
    }
    return x;
}

// The adaptive matrix on eight pixels. `Offset` false: the offset is 0;
// `Negative` false: the negative gain is 1; `ExactDifferences`: every sample
// less the offset is an exact integer, so the saturation's sum of squares is
// exact however it is formed.
template <bool Offset, bool Negative, bool ExactDifferences>
struct AdaptiveBody {
    __m512d o, low, high, span, n, scale, twiceScale;
    MatrixRow m0, m1, m2;

    // Scaled by n where negative, plus the offset.
    KESTRUNE_AVX512_INLINE __m256i finish(__m512d mixed) const {
        if (Negative) {
            const __mmask8 negative = _mm512_cmp_pd_mask(mixed, _mm512_setzero_pd(), _CMP_LT_OQ);
            mixed = _mm512_mask_mul_pd(mixed, negative, mixed, n);
        }
        if (Offset) {
            mixed = _mm512_add_pd(mixed, o);
        }
        return truncated(mixed);
    }

    // (1 − t)·c + t·v, finished.
    KESTRUNE_AVX512_INLINE __m256i blend(__m512d c, __m512d v, __m512d t, __m512d keep) const {
        return finish(_mm512_add_pd(_mm512_mul_pd(keep, c), _mm512_mul_pd(t, v)));
    }

    KESTRUNE_AVX512_INLINE Results operator()(RgbRow in, int32_t x) const {
        const Pixels p = loadPixels<Offset>(in, x, o);
        const __m512d r = p.r;
        const __m512d g = p.g;
        const __m512d b = p.b;
        const __m512d rg = _mm512_sub_pd(r, g);
        const __m512d bg = _mm512_sub_pd(b, g);
        __m512d s;
        if (ExactDifferences) {
            // rg² + bg² + (r − b)² = 2·(rg² + bg·(bg − rg)), all exact.
            const __m512d half =
                _mm512_add_pd(_mm512_mul_pd(rg, rg), _mm512_mul_pd(bg, _mm512_sub_pd(bg, rg)));
            s = _mm512_mul_pd(half, twiceScale);
        } else {
            const __m512d rb = _mm512_sub_pd(r, b);
            s = _mm512_mul_pd(
                _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(rg, rg), _mm512_mul_pd(bg, bg)),
                              _mm512_mul_pd(rb, rb)),
                scale);
        }
        // 0 up to low, the ramp below high, 1 from there (and for NaN).
        const __mmask8 upToLow = _mm512_cmp_pd_mask(s, low, _CMP_LE_OQ);
        if (ExactDifferences && upToLow == kAll) {
            // Weight 0 everywhere: with v finite, 1·c + 0·v is c but for the
            // sign of a zero, which neither the gain nor the rounding sees.
            return Results{finish(times(m0, r, g, b)), finish(times(m1, r, g, b)),
                           finish(times(m2, r, g, b))};
        }
        const __m512d one = _mm512_set1_pd(1.0);
        const __mmask8 belowHigh = _mm512_cmp_pd_mask(s, high, _CMP_LT_OQ);
        __m512d t = _mm512_mask_div_pd(one, belowHigh, _mm512_sub_pd(s, low), span);
        t = _mm512_mask_mov_pd(t, upToLow, _mm512_setzero_pd());
        const __m512d keep = _mm512_sub_pd(one, t);
        return Results{blend(times(m0, r, g, b), r, t, keep), blend(times(m1, r, g, b), g, t, keep),
                       blend(times(m2, r, g, b), b, t, keep)};
    }
};

template <bool Offset, bool Negative, bool ExactDifferences>
KESTRUNE_AVX512 int32_t runAdaptive(const matrix_rows::AdaptiveMatrix& matrix, RgbRow in,
                                    RgbOutRow out, int32_t first, int32_t end) {
    const AdaptiveBody<Offset, Negative, ExactDifferences> body{
        _mm512_set1_pd(matrix.offset),
        _mm512_set1_pd(matrix.low),
        _mm512_set1_pd(matrix.high),
        _mm512_set1_pd(matrix.high - matrix.low),
        _mm512_set1_pd(matrix.negativeGain),
        _mm512_set1_pd(kSaturationScale),
        _mm512_set1_pd(2.0 * kSaturationScale),
        broadcastRow(matrix.m[0]),
        broadcastRow(matrix.m[1]),
        broadcastRow(matrix.m[2])};
    return run(body, in, out, first, end);
}

// Samples less the offset are exact integers: the offset is one, within
// 2^40 of 0.
bool integralOffset(double offset) {
    return offset >= -1099511627776.0 && offset <= 1099511627776.0 &&
           offset == static_cast<double>(static_cast<int64_t>(offset));
}

}  // namespace

bool available() {
    static const bool supported =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2");
    return supported;
}

KESTRUNE_AVX512 int32_t apply(const matrix_rows::Matrix& matrix, RgbRow in, RgbOutRow out,
                              int32_t first, int32_t end) {
    const MatrixRow m0 = broadcastRow(matrix.m[0]);
    const MatrixRow m1 = broadcastRow(matrix.m[1]);
    const MatrixRow m2 = broadcastRow(matrix.m[2]);
    const __m512d o = _mm512_set1_pd(matrix.offset);
    if (matrix.offset == 0.0) {
        return run(MatrixBody<false>{o, m0, m1, m2}, in, out, first, end);
    }
    return run(MatrixBody<true>{o, m0, m1, m2}, in, out, first, end);
}

KESTRUNE_AVX512 int32_t apply(const matrix_rows::AdaptiveMatrix& matrix, RgbRow in, RgbOutRow out,
                              int32_t first, int32_t end) {
    const bool negative = matrix.negativeGain != 1.0;
    if (matrix.offset == 0.0) {
        return negative ? runAdaptive<false, true, true>(matrix, in, out, first, end)
                        : runAdaptive<false, false, true>(matrix, in, out, first, end);
    }
    if (integralOffset(matrix.offset)) {
        return negative ? runAdaptive<true, true, true>(matrix, in, out, first, end)
                        : runAdaptive<true, false, true>(matrix, in, out, first, end);
    }
    return negative ? runAdaptive<true, true, false>(matrix, in, out, first, end)
                    : runAdaptive<true, false, false>(matrix, in, out, first, end);
}

}  // namespace matrix_rows_avx512
