#include "nodes/bayer/engines/DeBayer16Avx2.h"

#include <immintrin.h>

// Everything here is compiled for AVX2 and called only after the processor
// said it has it. The estimates are formed in double precision, where every
// product and sum of the integer forms is exact (below 2^53), so the results
// equal the integer ones bit for bit.
#define KESTRUNE_AVX2 __attribute__((target("avx2")))

namespace debayer16_avx2 {
namespace {

struct Columns {
    __m128i gc, c1, c2, g1, g2;
};

KESTRUNE_AVX2 inline __m128i load4(const uint16_t* p) {
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

KESTRUNE_AVX2 inline Columns loadColumns(const uint16_t* above, const uint16_t* below,
                                         const uint16_t* g, const uint16_t* gAbove,
                                         const uint16_t* gBelow, int32_t x) {
    return Columns{load4(g + x), load4(above + x), load4(below + x), load4(gAbove + x),
                   load4(gBelow + x)};
}

// Values 0..65535 as doubles (integers) to four samples.
KESTRUNE_AVX2 inline void store4(uint16_t* p, __m256d clamped) {
    const __m128i words = _mm256_cvttpd_epi32(clamped);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(words, words));
}

KESTRUNE_AVX2 inline __m256d toDouble(__m128i v) {
    return _mm256_cvtepi32_pd(v);
}

// clampSample(v + ((s + 1) >> 1)), v = ((gc - ((g1 + g2 + 1) >> 1)) (196608 - g1 - g2) s) >> 37.
KESTRUNE_AVX2 inline __m256d q50(const Columns& c) {
    const __m128i one = _mm_set1_epi32(1);
    const __m128i greens = _mm_add_epi32(c.g1, c.g2);
    const __m128i s = _mm_add_epi32(c.c1, c.c2);
    const __m128i a = _mm_sub_epi32(c.gc, _mm_srli_epi32(_mm_add_epi32(greens, one), 1));
    const __m128i b = _mm_sub_epi32(_mm_set1_epi32(196608), greens);
    const __m256d product = _mm256_mul_pd(_mm256_mul_pd(toDouble(a), toDouble(b)), toDouble(s));
    // The shift floors: so does the scaled product.
    const __m256d v = _mm256_floor_pd(_mm256_mul_pd(product, _mm256_set1_pd(1.0 / 137438953472.0)));
    const __m256d sum = _mm256_add_pd(v, toDouble(_mm_srli_epi32(_mm_add_epi32(s, one), 1)));
    return _mm256_min_pd(_mm256_max_pd(sum, _mm256_setzero_pd()), _mm256_set1_pd(65535.0));
}

// clampSample((((c1 + c2) >> 1) + t) / 2) with t the truncated (gc + 1) c / (d + 1)
// of the side whose green is nearer gc, held to c +- |gc - d|.
KESTRUNE_AVX2 inline __m256d ratio(const Columns& c) {
    const __m128i one = _mm_set1_epi32(1);
    const __m128i first = _mm_cmplt_epi32(_mm_abs_epi32(_mm_sub_epi32(c.g1, c.gc)),
                                          _mm_abs_epi32(_mm_sub_epi32(c.g2, c.gc)));
    const __m128i colour = _mm_blendv_epi8(c.c2, c.c1, first);
    const __m128i green = _mm_blendv_epi8(c.g2, c.g1, first);
    const __m256d quotient =
        _mm256_div_pd(_mm256_mul_pd(toDouble(_mm_add_epi32(c.gc, one)), toDouble(colour)),
                      toDouble(_mm_add_epi32(green, one)));
    const __m256d plain = _mm256_round_pd(quotient, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    // Held to colour +- |gc - green|, as BayerEngines::boundedRatio.
    const __m256d side = toDouble(colour);
    const __m256d step = toDouble(_mm_abs_epi32(_mm_sub_epi32(c.gc, green)));
    const __m256d t = _mm256_min_pd(_mm256_max_pd(plain, _mm256_sub_pd(side, step)),
                                    _mm256_add_pd(side, step));
    const __m256d half = toDouble(_mm_srli_epi32(_mm_add_epi32(c.c1, c.c2), 1));
    // Non-negative: the halving floors.
    const __m256d value =
        _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(half, t), _mm256_set1_pd(0.5)));
    return _mm256_min_pd(value, _mm256_set1_pd(65535.0));
}

// Every column of a row's other colour through one estimate, four at a time.
template <__m256d (*Estimate)(const Columns&)>
KESTRUNE_AVX2 int32_t otherColourWith(uint16_t* out, const uint16_t* above, const uint16_t* below,
                                      const uint16_t* g, const uint16_t* gAbove,
                                      const uint16_t* gBelow, int32_t width) {
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        store4(out + x, Estimate(loadColumns(above, below, g, gAbove, gBelow, x)));
    }
    return x;
}

}  // namespace

bool available() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

KESTRUNE_AVX2 int32_t otherColourQ50(uint16_t* out, const uint16_t* above, const uint16_t* below,
                                     const uint16_t* g, const uint16_t* gAbove,
                                     const uint16_t* gBelow, int32_t width) {
    return otherColourWith<q50>(out, above, below, g, gAbove, gBelow, width);
}

KESTRUNE_AVX2 int32_t otherColourRatio(uint16_t* out, const uint16_t* above, const uint16_t* below,
                                       const uint16_t* g, const uint16_t* gAbove,
                                       const uint16_t* gBelow, int32_t width) {
    return otherColourWith<ratio>(out, above, below, g, gAbove, gBelow, width);
}

}  // namespace debayer16_avx2
