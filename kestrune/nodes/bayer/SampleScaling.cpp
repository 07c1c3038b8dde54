/*
 * Multiplies 16-bit samples in place by a power of two, and sends any sample whose shift would
 * overflow to 65535. scaleSamples hands the array to the widest path available: first an AVX-512BW
 * body (32 samples a step, only when the CPU reports it and wideAllowed is set), then an SSE2 body
 * (8 a step), then a scalar loop. Each path starts at the index where the previous one stopped, so
 * every sample is scaled exactly once. wideAllowed is a process-wide flag that allowWideVectors
 * sets and scaleSamples reads, both with relaxed ordering.
 */
#include "nodes/bayer/SampleScaling.h"

#include <atomic>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace SampleScaling {

namespace {

// Relaxed ordering is enough because the flag only selects a path; both paths give the same
// samples.
std::atomic<bool> wideAllowed{true};

#ifdef __SSE2__
// Thirty-two samples at a time; returns the first sample left.
__attribute__((target("avx512bw"))) int32_t scaleAvx512(uint16_t* samples, int32_t count, int shift,
                                                        uint16_t limit) {
    const __m512i limits = _mm512_set1_epi16(static_cast<int16_t>(limit));
    const __m512i ones = _mm512_set1_epi16(-1);
    const __m128i count128 = _mm_cvtsi32_si128(shift);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m512i value = _mm512_loadu_si512(samples + i);
        // Lanes above the limit are replaced by all ones instead of the shifted value. Example
        // with shift 4 (limit 4095): 4096 becomes 65535 rather than wrapping to 0.
        const __mmask32 over = _mm512_cmpgt_epu16_mask(value, limits);
        _mm512_storeu_si512(samples + i,
                            _mm512_mask_mov_epi16(_mm512_sll_epi16(value, count128), over, ones));
    }
    return i;
}
#endif

}  // namespace

void allowWideVectors(bool allowed) {
    wideAllowed.store(allowed, std::memory_order_relaxed);
}

int scaleShiftOf(int bitDepth) {
    return bitDepth == 12 ? 4 : (bitDepth == 14 ? 2 : 0);
}

void scaleSamples(uint16_t* samples, int32_t count, int shift) {
    // A non-positive shift leaves the samples untouched, which also keeps 0xffff >> shift away
    // from a negative shift count.
    if (shift <= 0 || count <= 0) {
        return;
    }
    // Samples above this limit would overflow: they become 65535.
    const uint16_t limit = static_cast<uint16_t>(0xffff >> shift);
    int32_t i = 0;
#ifdef __SSE2__
    // The static local queries the CPU only once per process.
    static const bool avx512 = __builtin_cpu_supports("avx512bw");
    if (avx512 && wideAllowed.load(std::memory_order_relaxed)) {
        i = scaleAvx512(samples, count, shift, limit);
    }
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
        // OR with all ones forces over-limit lanes to 65535 whatever their shifted value is. Other
        // lanes get a zero mask and keep the shift.
        _mm_storeu_si128(at, _mm_or_si128(_mm_sll_epi16(value, count128), over));
    }
#endif
    for (; i < count; ++i) {
        const uint16_t value = samples[i];
        samples[i] = value > limit ? uint16_t(0xffff) : static_cast<uint16_t>(value << shift);
    }
}

}  // namespace SampleScaling
