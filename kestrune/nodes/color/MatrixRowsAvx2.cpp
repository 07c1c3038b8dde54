#include "nodes/color/MatrixRowsAvx2.h"

#include <immintrin.h>

#include "nodes/color/ColorArithmetic.h"

// Everything here is compiled for AVX2 and called only after the processor
// said it has it; nothing inline is shared with the plain bodies. No fused
// multiply-add: every product and sum is rounded as in the plain body.
#define KESTRUNE_AVX2 __attribute__((target("avx2")))

namespace matrix_rows_avx2 {
namespace {

using matrix_rows::RgbOutRow;
using matrix_rows::RgbRow;

// Four samples as doubles less the offset.
KESTRUNE_AVX2 inline __m256d load4(const unsigned short* p, __m256d offset) {
    const __m128i samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(samples)), offset);
}

// roundTo16 on four values: max and min return their second operand when the
// comparison fails, so NaN gives 0 as there.
KESTRUNE_AVX2 inline void store4(unsigned short* p, __m256d x) {
    __m256d y = _mm256_add_pd(x, _mm256_set1_pd(0.5));
    y = _mm256_max_pd(y, _mm256_setzero_pd());
    y = _mm256_min_pd(y, _mm256_set1_pd(65535.0));
    const __m128i words = _mm256_cvttpd_epi32(y);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(words, words));
}

// (m1·g + m0·r) + m2·b.
struct MatrixRow {
    __m256d m0, m1, m2;
};

KESTRUNE_AVX2 inline MatrixRow broadcastRow(const std::array<double, 3>& row) {
    return MatrixRow{_mm256_set1_pd(row[0]), _mm256_set1_pd(row[1]), _mm256_set1_pd(row[2])};
}

KESTRUNE_AVX2 inline __m256d times(const MatrixRow& m, __m256d r, __m256d g, __m256d b) {
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m.m1, g), _mm256_mul_pd(m.m0, r)),
                         _mm256_mul_pd(m.m2, b));
}

}  // namespace

bool available() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

KESTRUNE_AVX2 int32_t apply(const matrix_rows::Matrix& matrix, RgbRow in, RgbOutRow out,
                            int32_t first, int32_t end) {
    const __m256d o = _mm256_set1_pd(matrix.offset);
    const MatrixRow m0 = broadcastRow(matrix.m[0]);
    const MatrixRow m1 = broadcastRow(matrix.m[1]);
    const MatrixRow m2 = broadcastRow(matrix.m[2]);
    int32_t x = first;
    for (; x + 4 <= end; x += 4) {
        const __m256d r = load4(in.r + x, o);
        const __m256d g = load4(in.g + x, o);
        const __m256d b = load4(in.b + x, o);
        store4(out.r + x, _mm256_add_pd(times(m0, r, g, b), o));
        store4(out.g + x, _mm256_add_pd(times(m1, r, g, b), o));
        store4(out.b + x, _mm256_add_pd(times(m2, r, g, b), o));
    }
    return x;
}

namespace {

// (1 − t)·c + t·v, scaled by n where negative.
KESTRUNE_AVX2 inline __m256d blend(__m256d c, __m256d v, __m256d t, __m256d keep, __m256d n) {
    const __m256d mixed = _mm256_add_pd(_mm256_mul_pd(keep, c), _mm256_mul_pd(t, v));
    const __m256d negative = _mm256_cmp_pd(mixed, _mm256_setzero_pd(), _CMP_LT_OQ);
    return _mm256_blendv_pd(mixed, _mm256_mul_pd(mixed, n), negative);
}

}  // namespace

KESTRUNE_AVX2 int32_t apply(const matrix_rows::AdaptiveMatrix& matrix, RgbRow in, RgbOutRow out,
                            int32_t first, int32_t end) {
    const __m256d o = _mm256_set1_pd(matrix.offset);
    const __m256d low = _mm256_set1_pd(matrix.low);
    const __m256d high = _mm256_set1_pd(matrix.high);
    const __m256d span = _mm256_set1_pd(matrix.high - matrix.low);
    const __m256d n = _mm256_set1_pd(matrix.negativeGain);
    const __m256d scale = _mm256_set1_pd(kSaturationScale);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    const MatrixRow m0 = broadcastRow(matrix.m[0]);
    const MatrixRow m1 = broadcastRow(matrix.m[1]);
    const MatrixRow m2 = broadcastRow(matrix.m[2]);
    int32_t x = first;
    for (; x + 4 <= end; x += 4) {
        const __m256d r = load4(in.r + x, o);
        const __m256d g = load4(in.g + x, o);
        const __m256d b = load4(in.b + x, o);
        const __m256d rg = _mm256_sub_pd(r, g);
        const __m256d bg = _mm256_sub_pd(b, g);
        const __m256d rb = _mm256_sub_pd(r, b);
        const __m256d s =
            _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(rg, rg), _mm256_mul_pd(bg, bg)),
                                        _mm256_mul_pd(rb, rb)),
                          scale);
        // 0 up to low, the ramp below high, 1 from there (and for NaN).
        const __m256d ramp = _mm256_div_pd(_mm256_sub_pd(s, low), span);
        __m256d t = _mm256_blendv_pd(one, ramp, _mm256_cmp_pd(s, high, _CMP_LT_OQ));
        t = _mm256_blendv_pd(t, zero, _mm256_cmp_pd(s, low, _CMP_LE_OQ));
        const __m256d keep = _mm256_sub_pd(one, t);
        store4(out.r + x, _mm256_add_pd(blend(times(m0, r, g, b), r, t, keep, n), o));
        store4(out.g + x, _mm256_add_pd(blend(times(m1, r, g, b), g, t, keep, n), o));
        store4(out.b + x, _mm256_add_pd(blend(times(m2, r, g, b), b, t, keep, n), o));
    }
    return x;
}

}  // namespace matrix_rows_avx2
