#include "nodes/color/BayerBalanceRowsAvx2.h"

#include <immintrin.h>

// Compiled for AVX2 and called only after the processor said it has it. With
// every product within 32 bits, the 32-bit products, arithmetic shifts and
// sums are the plain body's 64-bit ones.
#define KESTRUNE_AVX2 __attribute__((target("avx2")))

namespace bayer_balance_rows_avx2 {

bool available() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

namespace {

// Eight samples of even and odd columns in turn.
KESTRUNE_AVX2 inline __m256i balance8(__m128i samples, __m256i offset, __m256i gains,
                                      __m256i limit) {
    const __m256i centred = _mm256_sub_epi32(_mm256_cvtepu16_epi32(samples), offset);
    const __m256i scaled =
        _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(centred, gains), 13), offset);
    return _mm256_min_epi32(_mm256_max_epi32(scaled, _mm256_setzero_si256()), limit);
}

}  // namespace

KESTRUNE_AVX2 int32_t apply(const bayer_balance_rows::RowBalance& balance, const unsigned short* in,
                            unsigned short* out, int32_t cols) {
    const __m256i offset = _mm256_set1_epi32(static_cast<int32_t>(balance.offset));
    const __m256i gains =
        _mm256_setr_epi32(static_cast<int32_t>(balance.even), static_cast<int32_t>(balance.odd),
                          static_cast<int32_t>(balance.even), static_cast<int32_t>(balance.odd),
                          static_cast<int32_t>(balance.even), static_cast<int32_t>(balance.odd),
                          static_cast<int32_t>(balance.even), static_cast<int32_t>(balance.odd));
    const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(balance.limit));
    int32_t x = 0;
    for (; x + 16 <= cols; x += 16) {
        const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        const __m256i low = balance8(_mm256_castsi256_si128(samples), offset, gains, limit);
        const __m256i high = balance8(_mm256_extracti128_si256(samples, 1), offset, gains, limit);
        // The pack interleaves the halves' 128-bit lanes; the permute puts
        // them back in column order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), words);
    }
    return x;
}

}  // namespace bayer_balance_rows_avx2
