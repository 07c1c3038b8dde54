#include "nodes/bayer/SampleScaling.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace SampleScaling {

int scaleShiftOf(int bitDepth) {
    return bitDepth == 12 ? 4 : (bitDepth == 14 ? 2 : 0);
}

void scaleSamples(uint16_t* samples, int32_t count, int shift) {
    if (shift <= 0 || count <= 0) {
        return;
    }
    // Samples above this limit would overflow: they become 65535.
    const uint16_t limit = static_cast<uint16_t>(0xffff >> shift);
    int32_t i = 0;
#ifdef __SSE2__
    const __m128i limits = _mm_set1_epi16(static_cast<int16_t>(limit));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(-1);
    const __m128i count128 = _mm_cvtsi32_si128(shift);
    for (; i + 8 <= count; i += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(samples + i);
        const __m128i value = _mm_loadu_si128(at);
        // All ones where the sample exceeds the limit.
        const __m128i over =
            _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(value, limits), zero), ones);
        _mm_storeu_si128(at, _mm_or_si128(_mm_sll_epi16(value, count128), over));
    }
#endif
    for (; i < count; ++i) {
        const uint16_t value = samples[i];
        samples[i] = value > limit ? uint16_t(0xffff) : static_cast<uint16_t>(value << shift);
    }
}

}  // namespace SampleScaling
