/*
 * Provides the shared machinery of the HighSpeed engines, which turn each 6 by 6 tile of mosaic
 * samples into a 4 by 4 block of outputs on each of three planes. The kernel helpers build integer
 * kernels whose coefficients aim at a sum of 4096, and finishPreparation collects each kernel's
 * non-zero taps. setInputRow splits every input row into six lanes by column modulo 6, stored with
 * the sign bit flipped, so that one lane pointer plus block index n reaches the same tap in every
 * block. resample works one block row at a time, with layouts cached per layout key: it runs each
 * colour's four phase rows through vector multiply-adds in the interior and tap by tap at the
 * borders. The expected order is setSize, the engine's prepare, an optional setOutputTarget, then
 * resample.
 */
#include "nodes/bayer/engines/HighSpeedResampler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "nodes/bayer/engines/SampleRows.h"

using BayerEngines::clampSample;

namespace HighSpeedKernels {

// Holds one entry per kernel index. The engines' prepare reads it to offset the sampled profiles
// and to choose the green lattice through the diagonal flag.
const PhaseOffset kPhaseOffsets[HighSpeedResampler::kPhases] = {
    {0.0, -0.25, true, 0.25, -1.25},  {0.75, 0.0, false, 1.75, -1.25},
    {0.5, 0.25, false, 1.25, -1.25},  {0.25, -0.5, true, 0.75, -1.25},
    {0.25, 0.0, false, 0.25, -0.75},  {0.0, -0.75, true, 1.75, -0.75},
    {-0.25, -0.5, true, 1.25, -0.75}, {0.5, -0.25, false, 0.75, -0.75},
    {0.5, 0.25, false, 0.25, -0.25},  {0.25, -0.5, true, 1.75, -0.25},
    {0.0, -0.25, true, 1.25, -0.25},  {0.75, 0.0, false, 0.75, -0.25},
    {-0.25, -0.5, true, 0.25, -1.75}, {0.5, -0.25, false, 1.75, -1.75},
    {0.25, 0.0, false, 1.25, -1.75},  {0.0, -0.75, true, 0.75, -1.75},
};

// sinc(0) is defined as 1, so the profiles stay finite at the tap centres.
double sinc(double t) {
    return t == 0.0 ? 1.0 : std::sin(t) / t;
}

namespace {

// Rounded half away from zero; NaN gives 0 and the value stays a 16-bit
// coefficient (never -32768, so two products of a pair fit in 32 bits).
int32_t quantise(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double rounded = std::round(value);
    if (rounded > 32767.0) {
        return 32767;
    }
    if (rounded < -32767.0) {
        return -32767;
    }
    return static_cast<int32_t>(rounded);
}

// Gives the sum of the coefficients this gain would produce, so normalise tests exactness after
// rounding rather than before.
int64_t roundedSum(const double* values, int32_t count, double gain) {
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += quantise(gain * values[i]);
    }
    return sum;
}

}  // namespace

// Scales the values so that their rounded coefficients add up to 4096, the unity that the shift by
// 12 in every kernel application divides out. It returns the sum actually reached.
int64_t normalise(const double* values, int32_t count, double startGain, double damping,
                  int16_t* coefficients) {
    constexpr int64_t kUnity = 4096;
    constexpr int kTries = 1024;
    double gain = startGain;
    // Each round moves the gain in proportion to the miss: a sum of 4200 with damping 0.75 scales
    // the gain by 1 - 104 × 0.75 / 4096, about 0.981. After 1024 rounds without an exact hit, the
    // last gain is used and the returned sum may differ from 4096.
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const int64_t sum = roundedSum(values, count, gain);
        if (sum == kUnity) {
            break;
        }
        gain = gain - static_cast<double>(sum - kUnity) * damping * gain / kUnity;
    }
    // With all values 0 the sum stays 0 and every coefficient ends as 0, because quantise also
    // maps the NaN from an infinite gain times 0 to 0.
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        coefficients[i] = static_cast<int16_t>(quantise(gain * values[i]));
        sum += coefficients[i];
    }
    return sum;
}

// Builds one phase's green block. It forms the n by n outer product of the two profiles, cuts the
// corners to a diamond, moves the values on the green checkerboard into block positions and
// normalises them together.
void buildGreenKernel(int32_t n, bool diagonal, const double* profileX, const double* profileY,
                      double startGain, double damping,
                      int16_t (*block)[HighSpeedResampler::kBlock]) {
    constexpr int32_t kMax = HighSpeedResampler::kBlock;
    const int32_t h = n / 2;
    double k[kMax][kMax] = {};
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            k[j][i] = profileX[i] * profileY[j];
        }
    }
    // Diamond cut of the corners.
    for (int32_t a = 0; a <= h - 2; ++a) {
        // For n = 8 (h = 4) each corner loses 3 + 2 + 1 = 6 cells. The mirror images sit at n - 1
        // on one axis and n - 2 on the other, swapped by diagonal.
        for (int32_t b = 0; b <= h - a - 2; ++b) {
            if (diagonal) {
                k[a][b] = k[n - a - 1][b] = k[a][n - b - 2] = k[n - a - 1][n - b - 2] = 0.0;
            } else {
                k[a][b] = k[n - a - 2][b] = k[a][n - b - 1] = k[n - a - 2][n - b - 1] = 0.0;
            }
        }
    }
    // Zeroes the last column when diagonal and the last row otherwise.
    for (int32_t t = 0; t < n; ++t) {
        (diagonal ? k[t][n - 1] : k[n - 1][t]) = 0.0;
    }
    // The kernel lives on the rotated lattice of green sites; gather the values
    // that go into the block, normalise those and place them.
    struct Placement {
        int32_t blockRow;
        int32_t blockColumn;
        double value;
    };
    Placement placements[2 * (kMax / 2) * (kMax / 2)];
    int32_t count = 0;
    // Gathers 2h² values, 32 for n = 8. Since a and b stay below h, every k index stays inside the
    // n by n array.
    for (int32_t a = 0; a < h; ++a) {
        for (int32_t b = 0; b < h; ++b) {
            // Diagonal kernels fill the block cells whose row and column have the same parity; the
            // others fill cells of differing parity.
            if (diagonal) {
                placements[count++] = {2 * a, 2 * b, k[a + b][h - a + b - 1]};
                placements[count++] = {2 * a + 1, 2 * b + 1, k[a + b + 1][h - a + b - 1]};
            } else {
                placements[count++] = {2 * a, 2 * b + 1, k[a + b][h - a + b]};
                placements[count++] = {2 * a + 1, 2 * b, k[a + b][h - a + b - 1]};
            }
        }
    }
    double values[2 * (kMax / 2) * (kMax / 2)] = {};
    int16_t coefficients[2 * (kMax / 2) * (kMax / 2)];
    for (int32_t t = 0; t < count; ++t) {
        values[t] = placements[t].value;
    }
    // Only the placed values share the 4096 total; cells of the n by n array that are not placed
    // do not count.
    normalise(values, count, startGain, damping, coefficients);
    for (int32_t t = 0; t < count; ++t) {
        // Cells that are not placed keep their earlier value; the engines clear the blocks in
        // startPreparation first.
        block[placements[t].blockRow][placements[t].blockColumn] = coefficients[t];
    }
}

}  // namespace HighSpeedKernels

#ifdef __SSE2__
namespace {

// Rounds toward minus infinity for positive b: -7 / 6 gives -2, where C++ division gives -1.
int32_t floorDivide(int32_t a, int32_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The taps of the four phases of one output row, paired for 16-bit
// multiply-adds: lane pointers into the decimated input and packed pairs of
// coefficients (first tap in the low half).
struct InteriorPlan {
    // Half the largest block, since each entry carries two taps.
    static constexpr int32_t kMaxPairs =
        HighSpeedResampler::kBlock * HighSpeedResampler::kBlock / 2;
    // Lane pointers for block 0; adding n reaches the same taps in block n.
    const int16_t* a[4][kMaxPairs];
    const int16_t* b[4][kMaxPairs];
    // Two 16-bit coefficients per entry: a's in the low half and b's in the high half, matching
    // the order in which the unpack interleaves a and b.
    int32_t coefficients[4][kMaxPairs];
    int32_t pairs[4];
    // 32768 times the kernel sum, which undoes the sign flip of the stored samples.
    int32_t bias[4];
};

// Shift, clamp to 0..65535 and pack eight sums into biased 16-bit samples.
inline __m128i finishSse2(__m128i low, __m128i high) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i maximum = _mm_set1_epi32(65535);
    const __m128i half = _mm_set1_epi32(32768);
    auto clamp = [&](__m128i sum) {
        // The shift divides out the 4096 unity. Negative sums then become 0 and sums above 65535
        // become 65535.
        sum = _mm_srai_epi32(sum, 12);
        sum = _mm_and_si128(sum, _mm_cmpgt_epi32(sum, zero));
        const __m128i above = _mm_cmpgt_epi32(sum, maximum);
        sum = _mm_or_si128(_mm_andnot_si128(above, sum), _mm_and_si128(above, maximum));
        // Subtracting 32768 moves 0..65535 into the signed range that _mm_packs_epi32 keeps, and
        // the xor with 0x8000 restores unsigned values. 65535 becomes 32767, packs to 0x7fff and
        // leaves as 0xffff; 0 becomes -32768, 0x8000 and then 0.
        return _mm_sub_epi32(sum, half);
    };
    return _mm_xor_si128(_mm_packs_epi32(clamp(low), clamp(high)),
                         _mm_set1_epi16(static_cast<int16_t>(0x8000)));
}

// Eight blocks of four phases: block n's outputs q0..q3, then block n + 1's ...
inline void storeInterleaved(uint16_t* out, const __m128i* phases) {
    // Each phases[q] holds one phase's outputs for eight blocks. The unpacks regroup them so that
    // output 4 × block + q follows block order, 32 samples in four stores.
    const __m128i a = _mm_unpacklo_epi16(phases[0], phases[1]);
    const __m128i b = _mm_unpacklo_epi16(phases[2], phases[3]);
    const __m128i c = _mm_unpackhi_epi16(phases[0], phases[1]);
    const __m128i d = _mm_unpackhi_epi16(phases[2], phases[3]);
    __m128i* target = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(target, _mm_unpacklo_epi32(a, b));
    _mm_storeu_si128(target + 1, _mm_unpackhi_epi32(a, b));
    _mm_storeu_si128(target + 2, _mm_unpacklo_epi32(c, d));
    _mm_storeu_si128(target + 3, _mm_unpackhi_epi32(c, d));
}

// Blocks n, n + 8, ... while eight fit before end; returns the first block left.
int32_t interiorSse2(const InteriorPlan& plan, int32_t n, int32_t end, uint16_t* out) {
    // Each 32-bit lane holds one block, so eight blocks are computed together.
    for (; n + 8 <= end; n += 8) {
        __m128i results[4];
        for (int32_t q = 0; q < 4; ++q) {
            __m128i low = _mm_set1_epi32(plan.bias[q]);
            __m128i high = low;
            for (int32_t p = 0; p < plan.pairs[q]; ++p) {
                const __m128i a =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.a[q][p] + n));
                const __m128i b =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.b[q][p] + n));
                const __m128i c = _mm_set1_epi32(plan.coefficients[q][p]);
                // _mm_madd_epi16 multiplies a by the low coefficient and b by the high one and
                // adds both products into one 32-bit lane.
                low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), c));
                high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), c));
            }
            results[q] = finishSse2(low, high);
        }
        // Each block writes four consecutive output columns, one per phase.
        storeInterleaved(out + 4 * n, results);
    }
    return n;
}

// Performs the same shift and clamp as finishSse2, with min and max in place of masks.
__attribute__((target("avx2"))) inline __m256i shiftAndClampAvx2(__m256i sum) {
    sum = _mm256_srai_epi32(sum, 12);
    sum = _mm256_min_epi32(_mm256_max_epi32(sum, _mm256_setzero_si256()), _mm256_set1_epi32(65535));
    return _mm256_sub_epi32(sum, _mm256_set1_epi32(32768));
}

// Sixteen blocks of four phases from their sums: low holds blocks 0-3 and
// high 4-7 within each 128-bit half.
__attribute__((target("avx2"))) inline void packAvx2(__m256i low, __m256i high, __m128i& lower,
                                                     __m128i& upper) {
    const __m256i signBit = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i packed = _mm256_xor_si256(
        _mm256_packs_epi32(shiftAndClampAvx2(low), shiftAndClampAvx2(high)), signBit);
    lower = _mm256_castsi256_si128(packed);
    upper = _mm256_extracti128_si256(packed, 1);
}

// The same sixteen blocks at a time; thirty-two while they fit, so that each
// tap's pointers and coefficients are loaded once for two vectors.
__attribute__((target("avx2"))) int32_t interiorAvx2(const InteriorPlan& plan, int32_t n,
                                                     int32_t end, uint16_t* out) {
    const __m256i signBit = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    // Each tap's pointers and packed coefficient feed two 16-block vectors per round.
    for (; n + 32 <= end; n += 32) {
        __m128i lower[2][4];
        __m128i upper[2][4];
        for (int32_t q = 0; q < 4; ++q) {
            __m256i low0 = _mm256_set1_epi32(plan.bias[q]);
            __m256i high0 = low0;
            __m256i low1 = low0;
            __m256i high1 = low0;
            for (int32_t p = 0; p < plan.pairs[q]; ++p) {
                const int16_t* a = plan.a[q][p] + n;
                const int16_t* b = plan.b[q][p] + n;
                const __m256i c = _mm256_set1_epi32(plan.coefficients[q][p]);
                const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
                const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
                const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 16));
                const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 16));
                low0 = _mm256_add_epi32(low0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), c));
                high0 =
                    _mm256_add_epi32(high0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), c));
                low1 = _mm256_add_epi32(low1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), c));
                high1 =
                    _mm256_add_epi32(high1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), c));
            }
            packAvx2(low0, high0, lower[0][q], upper[0][q]);
            packAvx2(low1, high1, lower[1][q], upper[1][q]);
        }
        // lower[0] holds blocks n..n+7 and upper[0] holds n+8..n+15, because the pack also works
        // within each 128-bit half.
        storeInterleaved(out + 4 * n, lower[0]);
        storeInterleaved(out + 4 * (n + 8), upper[0]);
        storeInterleaved(out + 4 * (n + 16), lower[1]);
        storeInterleaved(out + 4 * (n + 24), upper[1]);
    }
    // Handles sixteen-block groups after the 32-block ones; fewer than sixteen remaining blocks
    // are left to SSE2.
    for (; n + 16 <= end; n += 16) {
        __m128i lower[4];
        __m128i upper[4];
        for (int32_t q = 0; q < 4; ++q) {
            __m256i low = _mm256_set1_epi32(plan.bias[q]);
            __m256i high = low;
            for (int32_t p = 0; p < plan.pairs[q]; ++p) {
                const __m256i a =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.a[q][p] + n));
                const __m256i b =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.b[q][p] + n));
                const __m256i c = _mm256_set1_epi32(plan.coefficients[q][p]);
                low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), c));
                high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), c));
            }
            // Within each 128-bit half, low holds blocks 0-3 and high 4-7 of it.
            const __m256i packed = _mm256_xor_si256(
                _mm256_packs_epi32(shiftAndClampAvx2(low), shiftAndClampAvx2(high)), signBit);
            lower[q] = _mm256_castsi256_si128(packed);
            upper[q] = _mm256_extracti128_si256(packed, 1);
        }
        storeInterleaved(out + 4 * n, lower);
        storeInterleaved(out + 4 * (n + 8), upper);
    }
    return n;
}

// The zero-masked forms with every lane selected: the plain ones start from
// an undefined vector, which this compiler's headers warn about.
__attribute__((target("avx512bw"))) inline __m512i shiftAndClampAvx512(__m512i sum) {
    // kAll selects all sixteen lanes, so the masked forms give the plain results.
    constexpr __mmask16 kAll = 0xffff;
    sum = _mm512_maskz_srai_epi32(kAll, sum, 12);
    sum = _mm512_maskz_min_epi32(kAll, _mm512_maskz_max_epi32(kAll, sum, _mm512_setzero_si512()),
                                 _mm512_set1_epi32(65535));
    return _mm512_sub_epi32(sum, _mm512_set1_epi32(32768));
}

// Thirty-two blocks at a time; each 128-bit quarter ends up with eight
// consecutive blocks, as in the AVX2 loop.
__attribute__((target("avx512bw"))) int32_t interiorAvx512(const InteriorPlan& plan, int32_t n,
                                                           int32_t end, uint16_t* out) {
    const __m512i signBit = _mm512_set1_epi16(static_cast<int16_t>(0x8000));
    for (; n + 32 <= end; n += 32) {
        __m128i quarters[4][4];
        for (int32_t q = 0; q < 4; ++q) {
            __m512i low = _mm512_set1_epi32(plan.bias[q]);
            __m512i high = low;
            for (int32_t p = 0; p < plan.pairs[q]; ++p) {
                const __m512i a = _mm512_loadu_si512(plan.a[q][p] + n);
                const __m512i b = _mm512_loadu_si512(plan.b[q][p] + n);
                const __m512i c = _mm512_set1_epi32(plan.coefficients[q][p]);
                low = _mm512_add_epi32(low, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), c));
                high = _mm512_add_epi32(high, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), c));
            }
            const __m512i packed = _mm512_xor_si512(
                _mm512_packs_epi32(shiftAndClampAvx512(low), shiftAndClampAvx512(high)), signBit);
            alignas(64) __m128i parts[4];
            // The store splits the vector into its four 128-bit quarters, each holding eight
            // consecutive blocks.
            _mm512_store_si512(parts, packed);
            for (int32_t k = 0; k < 4; ++k) {
                quarters[k][q] = parts[k];
            }
        }
        for (int32_t k = 0; k < 4; ++k) {
            storeInterleaved(out + 4 * (n + 8 * k), quarters[k]);
        }
    }
    return n;
}

// The same with the multiply-add and the sum in one instruction: both are
// exact in 32 bits, so the sums do not change.
__attribute__((target("avx512bw,avx512vnni"))) int32_t interiorAvx512Vnni(const InteriorPlan& plan,
                                                                          int32_t n, int32_t end,
                                                                          uint16_t* out) {
    const __m512i signBit = _mm512_set1_epi16(static_cast<int16_t>(0x8000));
    for (; n + 32 <= end; n += 32) {
        __m128i quarters[4][4];
        for (int32_t q = 0; q < 4; ++q) {
            __m512i low = _mm512_set1_epi32(plan.bias[q]);
            __m512i high = low;
            for (int32_t p = 0; p < plan.pairs[q]; ++p) {
                const __m512i a = _mm512_loadu_si512(plan.a[q][p] + n);
                const __m512i b = _mm512_loadu_si512(plan.b[q][p] + n);
                const __m512i c = _mm512_set1_epi32(plan.coefficients[q][p]);
                low = _mm512_dpwssd_epi32(low, _mm512_unpacklo_epi16(a, b), c);
                high = _mm512_dpwssd_epi32(high, _mm512_unpackhi_epi16(a, b), c);
            }
            const __m512i packed = _mm512_xor_si512(
                _mm512_packs_epi32(shiftAndClampAvx512(low), shiftAndClampAvx512(high)), signBit);
            alignas(64) __m128i parts[4];
            _mm512_store_si512(parts, packed);
            for (int32_t k = 0; k < 4; ++k) {
                quarters[k][q] = parts[k];
            }
        }
        for (int32_t k = 0; k < 4; ++k) {
            storeInterleaved(out + 4 * (n + 8 * k), quarters[k]);
        }
    }
    return n;
}

// Lane m of eight blocks (48 samples in six vectors) takes sample 6n + m of
// each: byte masks picking, from source vector k, the samples that land in
// lane m.
struct LaneMasks {
    // bytes[m][k] is the pshufb mask for lane m from source vector k. The index 0x80 makes pshufb
    // write zero, so ORing the six shuffles keeps each sample from the one vector it lies in.
    alignas(16) uint8_t bytes[6][6][16];
    LaneMasks() {
        for (int32_t m = 0; m < 6; ++m) {
            for (int32_t k = 0; k < 6; ++k) {
                for (int32_t n = 0; n < 8; ++n) {
                    const int32_t sample = 6 * n + m;
                    const bool here = sample / 8 == k;
                    // For example, m = 1 and n = 3 is sample 19, found in vector 2 at position 3,
                    // so the bytes are 6 and 7.
                    bytes[m][k][2 * n] = here ? static_cast<uint8_t>(2 * (sample % 8)) : 0x80;
                    bytes[m][k][2 * n + 1] =
                        here ? static_cast<uint8_t>(2 * (sample % 8) + 1) : 0x80;
                }
            }
        }
    }
};

// Splits whole groups of eight blocks of a row, from block n on, into its six
// lanes (each sample minus 32768); returns the first block left to do.
__attribute__((target("ssse3"))) int32_t splitLanesSsse3(const uint16_t* samples, int32_t width,
                                                         int16_t* lanes, int32_t laneLength,
                                                         int32_t n) {
    // The masks are built once, on first use.
    static const LaneMasks masks;
    const __m128i signBit = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    // Only whole groups of eight blocks whose 48 samples lie inside the row are done, so the loads
    // never pass width.
    for (; 6 * (n + 8) <= width; n += 8) {
        __m128i source[6];
        for (int32_t k = 0; k < 6; ++k) {
            source[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 6 * n + 8 * k));
        }
        for (int32_t m = 0; m < 6; ++m) {
            __m128i lane = _mm_shuffle_epi8(
                source[0], _mm_load_si128(reinterpret_cast<const __m128i*>(masks.bytes[m][0])));
            for (int32_t k = 1; k < 6; ++k) {
                lane = _mm_or_si128(
                    lane, _mm_shuffle_epi8(
                              source[k],
                              _mm_load_si128(reinterpret_cast<const __m128i*>(masks.bytes[m][k]))));
            }
            // The xor flips the sign bit, so the lanes hold the samples minus 32768 as int16_t.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + m * laneLength + n),
                             _mm_xor_si128(lane, signBit));
        }
    }
    return n;
}

// Sixteen blocks at a time: each 128-bit half holds eight blocks and takes
// the same byte masks, the upper half eight blocks further on.
__attribute__((target("avx2"))) int32_t splitLanesAvx2(const uint16_t* samples, int32_t width,
                                                       int16_t* lanes, int32_t laneLength,
                                                       int32_t n) {
    static const LaneMasks masks;
    const __m256i signBit = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    for (; 6 * (n + 16) <= width; n += 16) {
        __m256i source[6];
        for (int32_t k = 0; k < 6; ++k) {
            const uint16_t* low = samples + 6 * n + 8 * k;
            // The upper half loads 48 samples further on, eight blocks later, so one broadcast
            // mask serves both halves.
            source[k] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 48)), 1);
        }
        for (int32_t m = 0; m < 6; ++m) {
            __m256i lane = _mm256_shuffle_epi8(
                source[0], _mm256_broadcastsi128_si256(_mm_load_si128(
                               reinterpret_cast<const __m128i*>(masks.bytes[m][0]))));
            for (int32_t k = 1; k < 6; ++k) {
                lane = _mm256_or_si256(
                    lane,
                    _mm256_shuffle_epi8(source[k],
                                        _mm256_broadcastsi128_si256(_mm_load_si128(
                                            reinterpret_cast<const __m128i*>(masks.bytes[m][k])))));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + m * laneLength + n),
                                _mm256_xor_si256(lane, signBit));
        }
    }
    return n;
}

// Thirty-two blocks at a time (192 samples in six vectors): lane m takes,
// from each pair of source vectors, the bytes of its samples there, and the
// three parts are joined by masks.
struct WideLaneIndices {
    // Index bytes into the 128 bytes of one source pair; a local sample below 64 gives indices of
    // at most 127.
    alignas(64) uint8_t bytes[6][3][64];
    uint32_t fromPair[6][3];  // samples of lane m taken from source pair p
    WideLaneIndices() {
        for (int32_t m = 0; m < 6; ++m) {
            for (int32_t p = 0; p < 3; ++p) {
                fromPair[m][p] = 0;
                for (int32_t n = 0; n < 32; ++n) {
                    const int32_t sample = 6 * n + m;
                    const bool here = sample / 64 == p;
                    const int32_t local = sample - 64 * p;
                    bytes[m][p][2 * n] = here ? static_cast<uint8_t>(2 * local) : 0;
                    bytes[m][p][2 * n + 1] = here ? static_cast<uint8_t>(2 * local + 1) : 0;
                    // For example, m = 0 takes pair 0 for n = 0..10 (samples 0 to 60), pair 1 for
                    // n = 11..21 and pair 2 for n = 22..31.
                    fromPair[m][p] |= here ? 1u << n : 0u;
                }
            }
        }
    }
};

__attribute__((target("avx512bw,avx512vbmi"))) int32_t splitLanesAvx512(
    const uint16_t* samples, int32_t width, int16_t* lanes, int32_t laneLength, int32_t n) {
    static const WideLaneIndices indices;
    const __m512i signBit = _mm512_set1_epi16(static_cast<int16_t>(0x8000));
    // Runs only where both AVX-512BW and the VBMI byte permutes exist, as checked in setInputRow.
    for (; 6 * (n + 32) <= width; n += 32) {
        __m512i source[6];
        for (int32_t k = 0; k < 6; ++k) {
            source[k] = _mm512_loadu_si512(samples + 6 * n + 32 * k);
        }
        for (int32_t m = 0; m < 6; ++m) {
            __m512i lane = _mm512_permutex2var_epi8(
                source[0], _mm512_load_si512(indices.bytes[m][0]), source[1]);
            for (int32_t p = 1; p < 3; ++p) {
                const __m512i part = _mm512_permutex2var_epi8(
                    source[2 * p], _mm512_load_si512(indices.bytes[m][p]), source[2 * p + 1]);
                // Each sample lies in exactly one pair, so the blends replace every element that
                // pair 0 did not supply.
                lane = _mm512_mask_blend_epi16(indices.fromPair[m][p], lane, part);
            }
            _mm512_storeu_si512(lanes + m * laneLength + n, _mm512_xor_si512(lane, signBit));
        }
    }
    return n;
}

}  // namespace
#endif

// One colour of the resampling pass: its kernels, tables and tap lattice.
// Sample row of tap j at position y: scale * (y + j) + rowOffset, clamped;
// columns likewise.
struct HighSpeedResampler::ColourPass {
    // Indexed through phase, not directly by output column.
    const Kernel* kernels;
    const uint8_t* phase;
    // The output column advance per phase; the four steps together make up one block.
    const uint8_t* columnStep;
    // 1 for green, 2 for red and blue, which use every other input sample.
    int32_t scale;
    int32_t rowOffset;
    int32_t columnOffset;
    // Bounds that every tap row and column index is clamped to.
    Bounds rows;
    Bounds columns;
};

HighSpeedResampler::HighSpeedResampler() {
    std::memset(red_coef, 0, sizeof(red_coef));
    std::memset(green_coef, 0, sizeof(green_coef));
    std::memset(blue_coef, 0, sizeof(blue_coef));
    // Fills the phase and step tables, so a record is usable even before an engine prepares it.
    startPreparation();
}

ErrorValue HighSpeedResampler::setSize(int32_t width, int32_t height) {
    // Resetting the rows first sends every row to the internal planes until setOutputTarget is
    // called again for the new size.
    target_.rows = 0;
    if (width < 0 || height < 0) {
        return ErrorValue("invalid mosaic size %dx%d for the HighSpeed planes", width, height);
    }
    // 4 × ceil(h / 6): a height of 100 gives 68 rows. The int64 keeps height + 5 from overflowing.
    const int32_t outputRows = static_cast<int32_t>(4 * ((static_cast<int64_t>(height) + 5) / 6));
    const int32_t outputCols = static_cast<int32_t>(4 * ((static_cast<int64_t>(width) + 5) / 6));
    // The memory only grows: a record that goes back to a larger size it had
    // neither allocates nor clears anything.
    auto grow = [](auto& memory, size_t size) {
        if (memory.size() < size) {
            memory.resize(size);
        }
    };
    try {
        // Six lanes of outputCols / 4 + 1 samples for each input row.
        grow(decimated_,
             static_cast<size_t>(height) * 6 * (static_cast<size_t>(outputCols) / 4 + 1));
        for (std::vector<uint16_t>& plane : output_) {
            grow(plane, static_cast<size_t>(outputRows) * static_cast<size_t>(outputCols));
        }
        // The pass's tables too, so that a record sized beforehand allocates
        // nothing in the thread that runs it.
        grow(layouts_, 12);
        // One kBlock-wide list of lane indices for each block and phase.
        for (std::vector<int32_t>& columns : borderColumns_) {
            grow(columns, static_cast<size_t>(outputCols / 4) * 4 * kBlock);
        }
    } catch (const std::bad_alloc&) {
        // After a failure all sizes are 0, so resample only brings rows in and returns.
        width_ = height_ = outputRows_ = outputCols_ = laneLength_ = 0;
        return ErrorValue("cannot allocate the HighSpeed planes for %dx%d samples", width, height);
    }
    width_ = width;
    height_ = height;
    // Width 100 gives 68 output columns and lanes of 18 samples.
    laneLength_ = outputCols / 4 + 1;
    outputRows_ = outputRows;
    outputCols_ = outputCols;
    return ErrorValue();
}

const uint16_t* HighSpeedResampler::outputRow(int32_t plane, int32_t r) const {
    if (plane < 1 || plane > 3) {
        return nullptr;
    }
    if (r >= 0 && r < target_.rows) {
        return target_.planes[plane - 1] + static_cast<size_t>(r) * target_.strides[plane - 1];
    }
    return output_[plane - 1].data() + static_cast<size_t>(r) * outputCols_;
}

// Same mapping as outputRow without the plane check; resample and unsharpMask write through it.
uint16_t* HighSpeedResampler::planeRow(int32_t plane, int32_t r) {
    if (r >= 0 && r < target_.rows) {
        return target_.planes[plane - 1] + static_cast<size_t>(r) * target_.strides[plane - 1];
    }
    return output_[plane - 1].data() + static_cast<size_t>(r) * outputCols_;
}

void HighSpeedResampler::setOutputTarget(uint16_t* const planes[3], const size_t strides[3],
                                         int32_t rows) {
    for (int32_t k = 0; k < 3; ++k) {
        target_.planes[k] = planes[k];
        target_.strides[k] = strides[k];
    }
    // Clamped to 0..outputRows_, so this has to follow setSize, which resets it to 0.
    target_.rows = std::max(0, std::min(rows, outputRows_));
}

void HighSpeedResampler::startPreparation() {
    std::memset(red_coef, 0, sizeof(red_coef));
    std::memset(green_coef, 0, sizeof(green_coef));
    std::memset(blue_coef, 0, sizeof(blue_coef));
    const bool odd = odd_phase != 0;
    // The phase index is 4r + q; shifted moves two rows and two columns, so r = 0, q = 1 gives 1
    // and 11.
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t q = 0; q < 4; ++q) {
            const uint8_t own = static_cast<uint8_t>(4 * r + q);
            const uint8_t shifted = static_cast<uint8_t>(4 * ((r + 2) % 4) + (q + 2) % 4);
            green_phase[own] = own;
            red_phase[own] = odd ? own : shifted;
            blue_phase[own] = odd ? shifted : own;
        }
    }
    // Green steps add to 6 input columns at scale 1 and red/blue steps add to 3 at scale 2, so
    // each block of four outputs spans six input columns. layOutInterior checks exactly this.
    static const uint8_t kGreenSteps[4] = {1, 2, 1, 2};
    static const uint8_t kStepsA[4] = {0, 1, 1, 1};
    static const uint8_t kStepsB[4] = {1, 1, 0, 1};
    for (int32_t t = 0; t < 4; ++t) {
        green_col_step[t] = green_row_step[t] = kGreenSteps[t];
        // odd_phase swaps which step pattern and which phase map red and blue use.
        red_col_step[t] = odd ? kStepsA[t] : kStepsB[t];
        blue_col_step[t] = odd ? kStepsB[t] : kStepsA[t];
        red_row_step[t] = odd ? kStepsB[t] : kStepsA[t];
        blue_row_step[t] = odd ? kStepsA[t] : kStepsB[t];
    }
}

void HighSpeedResampler::finishPreparation(const Geometry& geometry) {
    // The count is part of the layout key, so every prepare forces a new layout, even with
    // unchanged kernels.
    ++preparations_;
    geometry_ = geometry;
    // Keeps only the non-zero taps, with their signed sum for the vector bias and their absolute
    // sum for the overflow check.
    auto collect = [](const int16_t(*block)[kBlock], int32_t taps, Kernel& kernel) {
        kernel.taps.clear();
        kernel.sum = 0;
        kernel.absoluteSum = 0;
        for (int32_t j = 0; j < taps; ++j) {
            for (int32_t i = 0; i < taps; ++i) {
                if (block[j][i] != 0) {
                    kernel.taps.push_back({j, i, block[j][i]});
                    kernel.sum += block[j][i];
                    kernel.absoluteSum += std::abs(block[j][i]);
                }
            }
        }
    };
    for (int32_t p = 0; p < kPhases; ++p) {
        collect(green_coef[p], geometry.greenTaps, greenKernels_[p]);
        collect(red_coef[p], geometry.redBlueTaps, redKernels_[p]);
        collect(blue_coef[p], geometry.redBlueTaps, blueKernels_[p]);
    }
}

uint16_t HighSpeedResampler::applyKernel(const Kernel& kernel, const int16_t* const* rowLanes,
                                         const int32_t* columnLanes) const {
    auto sampleAt = [&](const Tap& tap) -> int64_t {
        // Lane samples are stored with the sign bit flipped; the xor restores 0..65535.
        return static_cast<uint16_t>(rowLanes[tap.row][columnLanes[tap.column]] ^ 0x8000);
    };
    if (ignore_dead_pixels == 0) {
        int64_t sum = 0;
        for (const Tap& tap : kernel.taps) {
            sum += tap.coefficient * sampleAt(tap);
        }
        // With 4096 as unity, the shift by 12 gives the sample value.
        return clampSample(sum >> 12);
    }
    int64_t all = 0;
    int64_t used = 0;
    int64_t usedCoefficients = 0;
    for (const Tap& tap : kernel.taps) {
        const int64_t sample = sampleAt(tap);
        all += tap.coefficient * sample;
        // Samples at or above dead_pixel_limit are left out, and the kept taps are renormalised by
        // their own coefficient sum, which needs no shift. For example, taps 2048 and 2048 over
        // samples 100 and 65535 with limit 60000 give 204800 / 2048 = 100.
        if (sample < dead_pixel_limit) {
            used += tap.coefficient * sample;
            usedCoefficients += tap.coefficient;
        }
    }
    // When the used coefficients sum to nothing, the plain value stands in.
    return clampSample(usedCoefficients > 0 ? used / usedCoefficients : all >> 12);
}

void HighSpeedResampler::layOutBorderColumns(const ColourPass& pass, const InteriorLayout* layouts,
                                             std::vector<int32_t>& columns) const {
    const int32_t blocks = outputCols_ / 4;
    // The blocks any of the four rows leaves to the border.
    int32_t first = 0;
    int32_t last = blocks;
    for (int32_t r = 0; r < 4; ++r) {
        // A single unusable row sets first to blocks and last to 0, so every block of the pass
        // gets border columns.
        if (!layouts[r].usable) {
            first = blocks;
            last = 0;
            break;
        }
        first = std::max(first, layouts[r].first);
        last = std::min(last, layouts[r].last);
    }
    const size_t needed = static_cast<size_t>(blocks) * 4 * kBlock;
    if (columns.size() < needed) {
        columns.resize(needed);
    }
    int32_t prefix[5] = {0, 0, 0, 0, 0};
    for (int32_t q = 0; q < 4; ++q) {
        prefix[q + 1] = prefix[q] + pass.columnStep[q];
    }
    auto fill = [&](int32_t from, int32_t to) {
        for (int32_t block = from; block < to; ++block) {
            for (int32_t q = 0; q < 4; ++q) {
                // prefix[4] is one block's column advance, 6 for green or 3 for red/blue, and
                // prefix[q] is phase q's place within the block.
                const int32_t x = block * prefix[4] + prefix[q];
                int32_t* columnLanes =
                    columns.data() + (static_cast<size_t>(block) * 4 + q) * kBlock;
                for (int32_t i = 0; i < kBlock; ++i) {
                    const int32_t column =
                        pass.columns.clamp(pass.scale * (x + i) + pass.columnOffset);
                    // Maps the column to lane column % 6 at index column / 6: column 20 is lane 2,
                    // index 3.
                    columnLanes[i] = (column % 6) * laneLength_ + column / 6;
                }
            }
        }
    };
    // The two fills cover every block outside the intersection of the four rows' interiors. Each
    // row's interior contains that intersection, so every border block of every row has columns.
    // When last < first the second fill starts at first, so no block is filled twice.
    fill(0, std::min(first, blocks));
    fill(std::max(last, std::min(first, blocks)), blocks);
}

void HighSpeedResampler::resampleRow(const ColourPass& pass, const InteriorLayout* layout,
                                     const int32_t* borderColumns, int32_t phaseRow, int32_t y,
                                     uint16_t* out) const {
    // Without a usable layout, first = last = 0 and the border loop covers all blocks.
    int32_t first = 0;
    int32_t last = 0;
    if (layout != nullptr && layout->usable) {
        resampleInterior(pass, *layout, y, out);
        first = layout->first;
        last = layout->last;
    }
    // The border blocks (all of them without the vector path) tap by tap.
    const int32_t blocks = outputCols_ / 4;
    // Clamped tap rows for this output row; the clamped tap columns per
    // output were laid out once for the pass.
    const int16_t* rowLanes[kBlock];
    // Clamps kBlock rows for each output row. Only the rows named by a kernel's taps are read.
    for (int32_t j = 0; j < kBlock; ++j) {
        const int32_t row = pass.rows.clamp(pass.scale * (y + j) + pass.rowOffset);
        rowLanes[j] = laneRow(row);
    }
    auto border = [&](int32_t from, int32_t to) {
        for (int32_t block = from; block < to; ++block) {
            for (int32_t q = 0; q < 4; ++q) {
                const int32_t* columnLanes =
                    borderColumns + (static_cast<size_t>(block) * 4 + q) * kBlock;
                // The phase table picks the kernel for output column q of this phase row.
                const Kernel& kernel = pass.kernels[pass.phase[4 * phaseRow + q]];
                out[4 * block + q] = applyKernel(kernel, rowLanes, columnLanes);
            }
        }
    };
    border(0, first);
    border(last, blocks);
}

namespace {
// Shared by the whole process: one call to limitVectors affects every resampler.
std::atomic<int32_t> vectorLimit{static_cast<int32_t>(HighSpeedResampler::Vectors::Avx512Vnni)};
}  // namespace

void HighSpeedResampler::limitVectors(Vectors widest) {
    vectorLimit.store(static_cast<int32_t>(widest), std::memory_order_relaxed);
}

HighSpeedResampler::Vectors HighSpeedResampler::usedVectors() {
#ifdef __SSE2__
    // Processor support is probed once, but the limit is read on every call, so a change takes
    // effect on the next row.
    static const Vectors supported =
        __builtin_cpu_supports("avx512bw")
            ? (__builtin_cpu_supports("avx512vnni") ? Vectors::Avx512Vnni : Vectors::Avx512)
        : __builtin_cpu_supports("avx2") ? Vectors::Avx2
                                         : Vectors::Sse2;
    // The lesser of what the processor supports and the current limit.
    return std::min(supported, static_cast<Vectors>(vectorLimit.load(std::memory_order_relaxed)));
#else
    return Vectors::Sse2;
#endif
}

void HighSpeedResampler::setInputRow(int32_t r, const uint16_t* samples) {
    int16_t* lanes = laneRow(r);
    int32_t first = 0;
#ifdef __SSE2__
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    static const bool vbmi = __builtin_cpu_supports("avx512vbmi");
    const Vectors vectors = usedVectors();
    // The AVX-512 split also needs VBMI byte permutes. Each narrower split starts at the first
    // block the wider one left.
    if (vbmi && vectors >= Vectors::Avx512) {
        first = splitLanesAvx512(samples, width_, lanes, laneLength_, first);
    }
    const bool avx2 = vectors >= Vectors::Avx2;
    if (avx2) {
        first = splitLanesAvx2(samples, width_, lanes, laneLength_, first);
    }
    if (ssse3) {
        first = splitLanesSsse3(samples, width_, lanes, laneLength_, first);
    }
#endif
    // The rest (everything without the vector path) sample by sample.
    for (int32_t m = 0; m < 6; ++m) {
        int16_t* lane = lanes + static_cast<size_t>(m) * laneLength_;
        // For example, at width 100 AVX2 splits blocks 0..15 (96 columns). SSSE3 would need 144
        // columns and does nothing, and this loop writes columns 96..99 into lanes 0..3 at index
        // 16.
        for (int32_t c = 6 * first + m, n = first; c < width_; c += 6, ++n) {
            lane[n] = static_cast<int16_t>(samples[c] ^ 0x8000);
        }
    }
}

void HighSpeedResampler::layOutInterior(const ColourPass& pass, int32_t phaseRow,
                                        InteriorLayout& layout) const {
    // Each early return leaves the layout unusable, so resampleRow falls back to tap-by-tap code
    // for that row.
    layout.usable = false;
#ifdef __SSE2__
    const int32_t blocks = outputCols_ / 4;
    // Column of a tap for block n: 6n + offset; find the offsets and the
    // blocks whose taps need no clamping.
    int32_t prefix[4];
    prefix[0] = 0;
    for (int32_t q = 1; q < 4; ++q) {
        prefix[q] = prefix[q - 1] + pass.columnStep[q - 1];
    }
    // The vector path needs dead-pixel mode off and column steps that add up to one block of six
    // input columns. Only then are block n's taps block 0's taps moved n lane places.
    if (ignore_dead_pixels != 0 || prefix[3] + pass.columnStep[3] != 6 / pass.scale) {
        return;
    }
    int32_t lowest = 1 << 30;
    int32_t highest = -(1 << 30);
    const Kernel* kernels[4];
    for (int32_t q = 0; q < 4; ++q) {
        kernels[q] = &pass.kernels[pass.phase[4 * phaseRow + q]];
        // An absolute sum of at most 32767 keeps each 32-bit sum in range: at most 32767 × 32768
        // from the taps plus the same from the bias, 2147418112 in all, below 2^31.
        if (kernels[q]->absoluteSum > 32767 || kernels[q]->taps.empty() ||
            kernels[q]->taps.size() > 2 * kMaxPairs) {
            return;
        }
        for (const Tap& tap : kernels[q]->taps) {
            const int32_t offset = pass.scale * (prefix[q] + tap.column) + pass.columnOffset;
            lowest = std::min(lowest, offset);
            highest = std::max(highest, offset);
        }
    }
    // first is the lowest block whose leftmost tap reaches columns.low: lowest = -3 and low = 0
    // give 1.
    layout.first = std::max(0, -floorDivide(lowest - pass.columns.low, 6));
    // last is one past the highest block whose rightmost tap stays at or below width_ - 1: width
    // 100 and highest 9 give 16.
    layout.last = std::min(blocks, floorDivide(width_ - 1 - highest, 6) + 1);
    // With fewer than eight blocks the overlapping final SSE2 group would start before first.
    if (layout.last - layout.first < 8) {
        return;
    }
    for (int32_t q = 0; q < 4; ++q) {
        const std::vector<Tap>& taps = kernels[q]->taps;
        const int32_t count = static_cast<int32_t>(taps.size());
        auto lane = [&](const Tap& tap) {
            const int32_t offset = pass.scale * (prefix[q] + tap.column) + pass.columnOffset;
            const int32_t whole = floorDivide(offset, 6);
            // An offset of -3 gives lane 3 at index -1, so block n reads lane 3 at n - 1, which is
            // column 6n - 3.
            return LaneTap{tap.row, (offset - 6 * whole) * laneLength_ + whole};
        };
        int32_t pairs = 0;
        for (int32_t t = 0; t < count; t += 2) {
            // An odd tap count pairs the last tap with itself and a zero coefficient.
            const bool single = t + 1 == count;
            const Tap& a = taps[t];
            const Tap& b = single ? a : taps[t + 1];
            layout.a[q][pairs] = lane(a);
            layout.b[q][pairs] = lane(b);
            layout.coefficients[q][pairs] =
                static_cast<int32_t>((static_cast<uint32_t>(single ? 0 : b.coefficient) << 16) |
                                     (static_cast<uint32_t>(a.coefficient) & 0xffff));
            ++pairs;
        }
        layout.pairs[q] = pairs;
        // Samples are stored minus 32768: add 32768 times the kernel sum back.
        layout.bias[q] = static_cast<int32_t>(32768 * kernels[q]->sum);
    }
    layout.usable = true;
#else
    (void)pass;
    (void)phaseRow;
#endif
}

void HighSpeedResampler::resampleInterior(const ColourPass& pass, const InteriorLayout& layout,
                                          int32_t y, uint16_t* out) const {
#ifdef __SSE2__
    // Lane rows of the tap rows for this output row (clamped like every tap).
    const int16_t* rowLanes[kBlock];
    for (int32_t j = 0; j < kBlock; ++j) {
        const int32_t row = pass.rows.clamp(pass.scale * (y + j) + pass.rowOffset);
        rowLanes[j] = laneRow(row);
    }
    // Turns the layout's row indices into pointers for this output row, so the vector loops only
    // add n.
    InteriorPlan plan;
    for (int32_t q = 0; q < 4; ++q) {
        plan.pairs[q] = layout.pairs[q];
        plan.bias[q] = layout.bias[q];
        for (int32_t p = 0; p < layout.pairs[q]; ++p) {
            plan.a[q][p] = rowLanes[layout.a[q][p].row] + layout.a[q][p].laneOffset;
            plan.b[q][p] = rowLanes[layout.b[q][p].row] + layout.b[q][p].laneOffset;
            plan.coefficients[q][p] = layout.coefficients[q][p];
        }
    }
    int32_t n = layout.first;
    const Vectors vectors = usedVectors();
    if (vectors >= Vectors::Avx512) {
        const auto wide = vectors == Vectors::Avx512Vnni ? interiorAvx512Vnni : interiorAvx512;
        n = wide(plan, n, layout.last, out);
        // Rerunning the last 32 blocks rewrites some outputs with the same values, so the tail
        // needs no narrower code; the check keeps that start at or after first.
        if (n < layout.last && layout.last - layout.first >= 32) {
            // The last thirty-two blocks again, overlapping: the same values.
            n = wide(plan, layout.last - 32, layout.last, out);
        }
    }
    if (vectors >= Vectors::Avx2) {
        n = interiorAvx2(plan, n, layout.last, out);
    }
    // Once AVX-512 has reached last, these calls do nothing.
    n = interiorSse2(plan, n, layout.last, out);
    // layOutInterior guarantees at least eight blocks, so last - 8 is at or after first.
    if (n < layout.last) {
        // The last eight blocks again, overlapping: the same values, no scalar tail.
        interiorSse2(plan, layout.last - 8, layout.last, out);
    }
#else
    (void)pass;
    (void)layout;
    (void)y;
    (void)out;
#endif
}

// The key holds everything the layouts depend on apart from the kernels themselves, for which the
// preparation count stands.
HighSpeedResampler::LayoutKey HighSpeedResampler::currentLayoutKey() const {
    LayoutKey key;
    key.preparation = preparations_;
    key.width = width_;
    key.laneLength = laneLength_;
    key.outputCols = outputCols_;
    key.ignoreDeadPixels = ignore_dead_pixels;
    key.oddPhase = odd_phase;
    const uint8_t* phases[3] = {red_phase, green_phase, blue_phase};
    const uint8_t* steps[3] = {red_col_step, green_col_step, blue_col_step};
    for (int32_t c = 0; c < 3; ++c) {
        std::copy(phases[c], phases[c] + kPhases, key.phases[c]);
        std::copy(steps[c], steps[c] + 4, key.columnSteps[c]);
    }
    return key;
}

// memcmp compares the phase and step arrays byte for byte.
bool HighSpeedResampler::sameLayout(const LayoutKey& a, const LayoutKey& b) {
    return a.preparation == b.preparation && a.width == b.width && a.laneLength == b.laneLength &&
           a.outputCols == b.outputCols && a.ignoreDeadPixels == b.ignoreDeadPixels &&
           a.oddPhase == b.oddPhase && std::memcmp(a.phases, b.phases, sizeof(a.phases)) == 0 &&
           std::memcmp(a.columnSteps, b.columnSteps, sizeof(a.columnSteps)) == 0;
}

void HighSpeedResampler::resample(int32_t skipRows, int32_t rows, const RowSource* source) {
    // Rows brought in as the pass goes live in a ring that stays in the
    // cache; the rows of one block of output rows span far fewer.
    ringRows_ = source != nullptr ? std::min(height_, kRingRows) : 0;
    // Rows [0, brought) have already been handed over by the source.
    int32_t brought = 0;
    auto bringUpTo = [&](int32_t end) {
        if (source != nullptr && end > brought) {
            // The source is asked for rows [brought, end) and writes them into this resampler.
            source->bring(source->context, *this, brought, end);
            brought = end;
        }
    };
    // Empty sizes or zero rows still bring every row in, so a source always sees the whole mosaic.
    if (width_ <= 0 || height_ <= 0 || rows <= 0) {
        bringUpTo(height_);
        ringRows_ = 0;
        return;
    }
    // At width 1, red/blue bounds of 1 and 0 become a low of 0 and a high of 0.
    auto bounds = [](int32_t low, int32_t high, int32_t size) {
        // Tiny mosaics: every clamped index stays inside the plane.
        return Bounds{std::min(low, size - 1), std::max(high, 0), size};
    };
    const Geometry& g = geometry_;
    const bool odd = odd_phase != 0;
    // Red and blue sit on two lattices: lower bound 1 (offset + 1) or 0.
    auto redBlue = [&](const Kernel* kernels, const uint8_t* phase, const uint8_t* columnStep,
                       bool rowLatticeOne) {
        // Red/blue rows and columns sit on opposite lattices, and odd_phase decides which colour
        // gets row lattice one.
        const bool columnLatticeOne = !rowLatticeOne;
        return ColourPass{
            kernels,
            phase,
            columnStep,
            2,
            g.redBlueOffset + (rowLatticeOne ? 1 : 0),
            g.redBlueOffset + (columnLatticeOne ? 1 : 0),
            rowLatticeOne ? bounds(1, height_ - 1, height_) : bounds(0, height_ - 2, height_),
            columnLatticeOne ? bounds(1, width_ - 1, width_) : bounds(0, width_ - 2, width_)};
    };
    const ColourPass passes[3] = {
        redBlue(redKernels_, red_phase, red_col_step, !odd),
        ColourPass{greenKernels_, green_phase, green_col_step, 1, -g.greenShift, -g.greenShift,
                   bounds(0, height_ - 1, height_), bounds(0, width_ - 1, width_)},
        redBlue(blueKernels_, blue_phase, blue_col_step, odd),
    };
    const uint8_t* rowSteps[3] = {red_row_step, green_row_step, blue_row_step};

    // Layouts are rebuilt only when the key changes. setSize has already sized layouts_ and
    // borderColumns_, so a sized record does not grow them here.
    const LayoutKey key = currentLayoutKey();
    if (!laidOut_ || !sameLayout(key, laidOutFor_)) {
        laidOut_ = false;
        layouts_.resize(12);
        for (int32_t c = 0; c < 3; ++c) {
            for (int32_t r = 0; r < 4; ++r) {
                layOutInterior(passes[c], r, layouts_[4 * c + r]);
            }
            layOutBorderColumns(passes[c], &layouts_[4 * c], borderColumns_[c]);
        }
        laidOutFor_ = key;
        laidOut_ = true;
    }
    int32_t y[3] = {0, 0, 0};
    // Each six skipped rows, rounded up, advance every colour by one block of row steps: 6 for
    // green and 3 for red/blue.
    for (int32_t offset = 0; offset < skipRows; offset += 6) {
        for (int32_t c = 0; c < 3; ++c) {
            y[c] += rowSteps[c][0] + rowSteps[c][1] + rowSteps[c][2] + rowSteps[c][3];
        }
    }
    const int32_t tapRows[3] = {std::min(g.redBlueTaps, kBlock), std::min(g.greenTaps, kBlock),
                                std::min(g.redBlueTaps, kBlock)};
    // One past the last input row the taps of the block at y read.
    auto rowsReadBy = [&](const int32_t* at) {
        int32_t last = 0;
        for (int32_t c = 0; c < 3; ++c) {
            int32_t position = at[c];
            for (int32_t r = 0; r < 4; ++r) {
                for (int32_t j = 0; j < tapRows[c]; ++j) {
                    last = std::max(last, passes[c].rows.clamp(passes[c].scale * (position + j) +
                                                               passes[c].rowOffset));
                }
                position += rowSteps[c][r];
            }
        }
        return last + 1;
    };
    // For example, 100 rows give 17 blocks and 68 output rows, capped by the allocated rows.
    const int32_t blocks = std::min((rows + 5) / 6, outputRows_ / 4);
    for (int32_t block = 0; block < blocks; ++block) {
        // Input rows are brought in before each block, up to one past the last clamped row its
        // taps read.
        bringUpTo(rowsReadBy(y));
        for (int32_t r = 0; r < 4; ++r) {
            for (int32_t c = 0; c < 3; ++c) {
                // Output rows start at 0 for every stripe, and y advances per colour by that
                // colour's row step.
                resampleRow(passes[c], &layouts_[4 * c + r], borderColumns_[c].data(), r, y[c],
                            planeRow(c + 1, 4 * block + r));
                y[c] += rowSteps[c][r];
            }
        }
    }
    // Bringing in the remaining rows lets the source finish the whole mosaic.
    bringUpTo(height_);
    ringRows_ = 0;
}
