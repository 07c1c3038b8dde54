/*
 * Widens 12-bit samples, packed eight to a 12-byte group, into one 16-bit word each. unpackGroups
 * is the scalar loop. When the processor reports AVX2, unpackGroupsAvx2 does all but the last
 * groups, and unpackGroupsFast joins the two paths. Unpacker splits a frame's whole groups into
 * one contiguous stripe per thread, and each thread writes its own part of the output. After the
 * whole groups are done, the samples of a trailing group shorter than eight are set to zero.
 */
#include "api/Unpacker.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "api/ErrorConversion.h"

namespace ZariRarPrivate {

namespace {

// Eight 12-bit samples fill exactly 96 bits, three 32-bit words or 12 bytes, so no two groups
// share a byte.
constexpr int32_t kBitsPerSample = 12;
constexpr int64_t kGroupSamples = 8;
constexpr int64_t kGroupBytes = 12;

// Three loads and four stores per group, no branch per sample.
inline void unpackGroups(const unsigned char* source, uint16_t* destination, int64_t groups) {
    for (int64_t g = 0; g < groups; ++g) {
        uint32_t w[3];
        // memcpy reads the words with no alignment demand, in host byte order, which is
        // little-endian on the x86 processors these intrinsics target. Trace: with w[0] =
        // 0xABCDEF12, s0 = 0xDEF and s1 = 0xABC, while s3 takes 0x12 as its upper eight bits and
        // the top four bits of w[1] as its lower four.
        std::memcpy(w, source + g * kGroupBytes, sizeof w);
        const uint32_t s0 = (w[0] >> 8) & 0xFFF;
        const uint32_t s1 = w[0] >> 20;
        const uint32_t s2 = (w[1] >> 16) & 0xFFF;
        const uint32_t s3 = ((w[0] & 0xFF) << 4) | (w[1] >> 28);
        const uint32_t s4 = ((w[1] & 0xF) << 8) | (w[2] >> 24);
        const uint32_t s5 = (w[1] >> 4) & 0xFFF;
        const uint32_t s6 = w[2] & 0xFFF;
        const uint32_t s7 = (w[2] >> 12) & 0xFFF;
        // Each pair holds its first sample in the low half, which on little-endian comes first in
        // memory, so four stores write the eight samples in order.
        const uint32_t pairs[4] = {s0 | (s1 << 16), s2 | (s3 << 16), s4 | (s5 << 16),
                                   s6 | (s7 << 16)};
        std::memcpy(destination + g * kGroupSamples, pairs, sizeof pairs);
    }
}

#define KESTRUNE_AVX2 __attribute__((target("avx2")))

bool avx2Available() {
    // The static is set on the first call only, a thread-safe one-time initialisation, so the
    // processor is asked once per process.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// Two groups in one vector, one a 128-bit lane: each of the eight words is
// gathered from the two bytes that hold its sample, and then the even
// samples keep their low twelve bits and the odd ones lose their low four.
KESTRUNE_AVX2 inline __m256i unpackTwoGroups(const unsigned char* source) {
    // The second group goes into the upper 128-bit lane because the byte shuffle picks only within
    // a lane; that is why the same sixteen-entry pattern is written twice.
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + kGroupBytes)), 1);
    const __m256i gather = _mm256_setr_epi8(1, 2, 2, 3, 6, 7, 7, 0, 11, 4, 4, 5, 8, 9, 9, 10, 1, 2,
                                            2, 3, 6, 7, 7, 0, 11, 4, 4, 5, 8, 9, 9, 10);
    const __m256i words = _mm256_shuffle_epi8(bytes, gather);
    return _mm256_blend_epi16(_mm256_and_si256(words, _mm256_set1_epi16(0x0FFF)),
                              _mm256_srli_epi16(words, 4), 0xAA);
}

// The groups it did; each 16-byte load reads four bytes past its group, so
// the last group is left to the plain loop.
KESTRUNE_AVX2 int64_t unpackGroupsAvx2(const unsigned char* source, uint16_t* destination,
                                       int64_t groups) {
    int64_t g = 0;
    // Four groups go through each pass while at least one more group follows them, then two at a
    // time under the same rule. For 5 groups the first loop does groups 0 to 3 and returns 4. For
    // 3 groups the second loop does groups 0 and 1 and returns 2. For 2 groups nothing is done
    // here.
    for (; g + 5 <= groups; g += 4) {
        const unsigned char* at = source + g * kGroupBytes;
        auto* to = reinterpret_cast<__m256i*>(destination + g * kGroupSamples);
        _mm256_storeu_si256(to, unpackTwoGroups(at));
        _mm256_storeu_si256(to + 1, unpackTwoGroups(at + 2 * kGroupBytes));
    }
    for (; g + 3 <= groups; g += 2) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + g * kGroupSamples),
                            unpackTwoGroups(source + g * kGroupBytes));
    }
    return g;
}

// The vector body where the processor has it, the plain loop for the rest.
void unpackGroupsFast(const unsigned char* source, uint16_t* destination, int64_t groups) {
    const int64_t done = avx2Available() ? unpackGroupsAvx2(source, destination, groups) : 0;
    unpackGroups(source + done * kGroupBytes, destination + done * kGroupSamples, groups - done);
}

// Non-positive sizes give no samples. The product is taken in 64 bits because, for example, 65536
// by 65536 would overflow int32_t.
int64_t sampleCount(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return int64_t(width) * height;
}

void zeroIncompleteGroup(uint16_t* destination, int64_t samples) {
    // For 13 samples, whole is 8 and samples 8 to 12 become zero; for a multiple of eight nothing
    // is written.
    const int64_t whole = samples / kGroupSamples * kGroupSamples;
    std::fill(destination + whole, destination + samples, uint16_t(0));
}

}  // namespace

void unpack12To16Plain(const unsigned char* source, uint16_t* destination, int32_t width,
                       int32_t height) {
    const int64_t samples = sampleCount(width, height);
    unpackGroups(source, destination, samples / kGroupSamples);
    zeroIncompleteGroup(destination, samples);
}

void unpack12To16(const unsigned char* source, uint16_t* destination, int32_t width,
                  int32_t height) {
    const int64_t samples = sampleCount(width, height);
    unpackGroupsFast(source, destination, samples / kGroupSamples);
    zeroIncompleteGroup(destination, samples);
}

::ErrorValue Unpacker::setupStripes(int32_t threads, int32_t width, int32_t height) {
    // Stripes are reused only for the same threads, width and height. bitsPerSample_ starts at 0,
    // so the first call always builds them. An invalid thread count is refused before the old
    // stripes are cleared.
    if (threads == threads_ && width == width_ && height == height_ &&
        bitsPerSample_ == kBitsPerSample) {
        return ::ErrorValue();
    }
    if (threads < 1 || threads > kMaxThreads) {
        return ::ErrorValue("Invalid thread count %d for unpacking", threads);
    }
    stripes_.clear();
    const int64_t groups = sampleCount(width, height) / kGroupSamples;
    // Groups are split by rounded-up division, so the last stripes can be short, empty or
    // negative. 10 groups on 4 threads give 3 groups per stripe and sample counts of 24, 24, 24
    // and 8. 2 groups on 4 threads give 8, 8, 0 and -8, the last because its first group lies past
    // the end.
    const int64_t perStripe = (groups + threads - 1) / threads;
    stripes_.reserve(static_cast<size_t>(threads));
    for (int64_t i = 0; i < threads; ++i) {
        const int64_t first = i * perStripe;
        Stripe stripe;
        // Each group takes three source words and four destination words, each destination word
        // holding two samples.
        stripe.sourceWord = 3 * first;
        stripe.destinationWord = 4 * first;
        stripe.sampleCount = kGroupSamples * (std::min((i + 1) * perStripe, groups) - first);
        stripes_.push_back(stripe);
    }
    threads_ = threads;
    width_ = width;
    height_ = height;
    bitsPerSample_ = kBitsPerSample;
    return ::ErrorValue();
}

::ErrorValue Unpacker::runThread(int32_t threadIndex) {
    if (threadIndex < 0 || static_cast<size_t>(threadIndex) >= stripes_.size()) {
        return ::ErrorValue("Internal error: thread id out of range");
    }
    const Stripe& stripe = stripes_[static_cast<size_t>(threadIndex)];
    if (stripe.sampleCount > 0) {
        // Word offsets become pointers at four bytes per source word and two uint16_t per
        // destination word. Each stripe is a separate call, so the vector body leaves the stripe's
        // last group to the plain loop, and no load reads past the stripe.
        unpackGroupsFast(source_ + 4 * stripe.sourceWord, destination_ + 2 * stripe.destinationWord,
                         stripe.sampleCount / kGroupSamples);
    }
    return ::ErrorValue();
}

::ErrorValue Unpacker::unpack(const unsigned char* source, uint16_t* destination, int32_t width,
                              int32_t height) {
    ::ErrorValue result = setupStripes(std::max(getNumThreads(), 1), width, height);
    if (result.isError()) {
        return result;
    }
    // runThread reads these two members, so they hold the caller's buffers only while run is
    // going.
    source_ = source;
    destination_ = destination;
    result = run();
    source_ = nullptr;
    destination_ = nullptr;
    if (!result.isError()) {
        // The short tail is zeroed once, after all stripes are done, and only when the run
        // succeeded.
        zeroIncompleteGroup(destination, sampleCount(width, height));
    }
    return result;
}

ZariRar::ErrorValue unpackRawSamples(Unpacker& unpacker, const void* source, uint16_t* destination,
                                     int32_t width, int32_t height) {
    const auto* bytes = static_cast<const unsigned char*>(source);
    // With fewer than two threads the stripes are skipped and the calling thread converts the
    // frame. Otherwise the internal error value is converted to the exported type.
    if (unpacker.getNumThreads() < 2) {
        unpack12To16(bytes, destination, width, height);
        return ZariRar::ErrorValue();
    }
    return toExported(unpacker.unpack(bytes, destination, width, height));
}

}  // namespace ZariRarPrivate
