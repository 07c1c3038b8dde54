#include "nodes/curves/LutRowsAvx2.h"

#include <immintrin.h>

// Compiled for AVX2 and called only after the processor said it has it.
#define KESTRUNE_AVX2 __attribute__((target("avx2")))

namespace lut_rows_avx2 {

bool available() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

namespace {

// Eight entries: each gather reads the aligned pair of entries that holds its
// index, which never reaches past a table of an even length, and the shift
// keeps the entry of the index's parity.
KESTRUNE_AVX2 inline __m256i entries8(__m256i indices, const int* pairs) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i pair = _mm256_i32gather_epi32(pairs, _mm256_andnot_si256(one, indices), 2);
    const __m256i bits = _mm256_slli_epi32(_mm256_and_si256(indices, one), 4);
    return _mm256_and_si256(_mm256_srlv_epi32(pair, bits), _mm256_set1_epi32(0xffff));
}

}  // namespace

KESTRUNE_AVX2 int32_t lookUp(const unsigned short* in, unsigned short* out, int32_t cols,
                             const unsigned short* lut, unsigned shift) {
    const int* pairs = reinterpret_cast<const int*>(lut);
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    int32_t x = 0;
    for (; x + 16 <= cols; x += 16) {
        const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        const __m256i low =
            _mm256_srl_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(samples)), count);
        const __m256i high =
            _mm256_srl_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(samples, 1)), count);
        // The pack interleaves the halves' 128-bit lanes; the permute puts
        // them back in column order.
        const __m256i words = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(entries8(low, pairs), entries8(high, pairs)), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), words);
    }
    return x;
}

}  // namespace lut_rows_avx2
