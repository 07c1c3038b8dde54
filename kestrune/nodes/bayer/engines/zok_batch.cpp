// Built for vector lanes: GCC's -O2 leaves these loops scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3", "no-trapping-math")
#endif

#include "nodes/bayer/engines/zok_batch.h"

#include "nodes/bayer/engines/zok_common.h"

namespace zok {
namespace {

// An AVX2 clone where the processor has it; the sanitizer and clang trees keep
// one plain version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZOK_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZOK_CLONES
#endif

template <int32_t (*F)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
inline void loop(const int32_t* __restrict x1, const int32_t* __restrict x2,
                 const int32_t* __restrict y1, const int32_t* __restrict y2,
                 const int32_t* __restrict y, int32_t* __restrict out, size_t n, int32_t max) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = F(x1[i], x2[i], y1[i], y2[i], y[i], max);
    }
}

#define ZOK_BATCH(name, function)                                                     \
    ZOK_CLONES void name(const int32_t* x1, const int32_t* x2, const int32_t* y1,     \
                         const int32_t* y2, const int32_t* y, int32_t* out, size_t n, \
                         int32_t max) {                                               \
        loop<function>(x1, x2, y1, y2, y, out, n, max);                               \
    }

ZOK_BATCH(green_1a, Estimators1A::green)
ZOK_BATCH(green_1b, Estimators1B::green)
ZOK_BATCH(green_mix_1a, EstimatorsMix1A::green)
ZOK_BATCH(green_mix_1b, EstimatorsMix1B::green)
ZOK_BATCH(color_difference, Estimators1A::color)
ZOK_BATCH(color_mix_1a, EstimatorsMix1A::color)
ZOK_BATCH(color_mix_1c, EstimatorsMix1C::color)
ZOK_BATCH(oxel, OxelKernels::green)
ZOK_BATCH(sharp, SharpKernels::green)

}  // namespace

void apply(Formula formula, Lanes& lanes, size_t n, int32_t max) {
    const int32_t* in[5];
    for (int i = 0; i < 5; ++i) {
        in[i] = lanes.in[i].data();
    }
    int32_t* out = lanes.out.data();
    switch (formula) {
        case Formula::green_1a:
            green_1a(in[0], in[1], in[2], in[3], in[4], out, n, max);
            break;
        case Formula::green_1b:
            green_1b(in[0], in[1], in[2], in[3], in[4], out, n, max);
            break;
        case Formula::green_mix_1a:
            green_mix_1a(in[0], in[1], in[2], in[3], in[4], out, n, max);
            break;
        case Formula::green_mix_1b:
            green_mix_1b(in[0], in[1], in[2], in[3], in[4], out, n, max);
            break;
        case Formula::color_difference:
            color_difference(in[0], in[1], in[2], in[3], in[4], out, n, max);
            break;
        case Formula::color_mix_1a:
            color_mix_1a(in[0], in[1], in[2], in[3], in[4], out, n, max);
            break;
        case Formula::color_mix_1c:
            color_mix_1c(in[0], in[1], in[2], in[3], in[4], out, n, max);
            break;
        case Formula::oxel:
            oxel(in[0], in[1], in[2], in[3], in[4], out, n, max);
            break;
        case Formula::sharp:
            sharp(in[0], in[1], in[2], in[3], in[4], out, n, max);
            break;
    }
}

}  // namespace zok
