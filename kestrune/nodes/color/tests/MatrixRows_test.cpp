#include "nodes/color/MatrixRows.h"
#include "nodes/color/MatrixRowsAvx2.h"
#include "nodes/color/MatrixRowsAvx512.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using matrix_rows::AdaptiveMatrix;
using matrix_rows::Matrix;
using matrix_rows::Matrix3;

// Three planes of `cols` samples: the pixels cycle through greys, pale and
// strong colours and full-scale primaries, so that every pixel kind meets the
// thresholds below at a different column.
struct Planes {
    explicit Planes(int32_t cols) : cols(cols), samples(3 * static_cast<size_t>(cols)) {
        static const unsigned short kPixels[][3] = {{0, 0, 0},
                                                    {4096, 4096, 4096},
                                                    {65535, 65535, 65535},
                                                    {30000, 28000, 26000},
                                                    {40000, 20000, 9000},
                                                    {65535, 0, 0},
                                                    {0, 65535, 65535},
                                                    {5000, 5100, 4900},
                                                    {12, 3000, 60000},
                                                    {4097, 4095, 4100},
                                                    {65535, 1, 65535}};
        const size_t kinds = sizeof(kPixels) / sizeof(kPixels[0]);
        for (int32_t x = 0; x < cols; ++x) {
            for (int32_t c = 0; c < 3; ++c) {
                samples[static_cast<size_t>(c * cols + x)] =
                    kPixels[static_cast<size_t>(x) % kinds][c];
            }
        }
    }
    matrix_rows::RgbRow in() const {
        return {samples.data(), samples.data() + cols, samples.data() + 2 * cols};
    }
    matrix_rows::RgbOutRow out() {
        return {samples.data(), samples.data() + cols, samples.data() + 2 * cols};
    }

    int32_t cols;
    std::vector<unsigned short> samples;
};

// Huge elements overflow to infinities and NaN, which the rounding rule maps
// to the ends of the range and 0.
const Matrix3 kMatrices[] = {
    {{{1.6, -0.4, -0.2}, {-0.25, 1.5, -0.25}, {-0.1, -0.5, 1.6}}},
    {{{2.5, -1.0, -0.5}, {-1.5, 3.0, -0.5}, {-0.3, -1.2, 2.5}}},
    {{{1e308, -1e308, 0.5}, {-1e308, 1e308, 1e308}, {0.0, 1e-310, -1e308}}},
};

// One vector body: columns from `first`, returns the first column it left.
struct Body {
    const char* name;
    bool available;
    int32_t (*matrix)(const Matrix&, matrix_rows::RgbRow, matrix_rows::RgbOutRow, int32_t, int32_t);
    int32_t (*adaptive)(const AdaptiveMatrix&, matrix_rows::RgbRow, matrix_rows::RgbOutRow, int32_t,
                        int32_t);
};

// A vector body from column 1, the plain body on the rest.
template <class Kind, class Apply>
void applyWith(Apply body, const Kind& matrix, matrix_rows::RgbRow in, matrix_rows::RgbOutRow out,
               int32_t cols) {
    const int32_t first = cols > 1 ? 1 : 0;
    matrix_rows::applyPlain(matrix, in, out, 0, first);
    matrix_rows::applyPlain(matrix, in, out, body(matrix, in, out, first, cols), cols);
}

// Each vector body against the plain one, widths round the vector sizes, in
// place and not, and apply() with the widest body: the same bits at every
// column.
TEST(MatrixRows, VectorBodyGivesThePlainBodysBits) {
    const Body bodies[] = {
        {"AVX2", matrix_rows_avx2::available(), matrix_rows_avx2::apply, matrix_rows_avx2::apply},
        {"AVX-512", matrix_rows_avx512::available(), matrix_rows_avx512::apply,
         matrix_rows_avx512::apply},
    };
    if (!matrix_rows::vectorBodyAvailable()) {
        GTEST_SKIP() << "no vector body on this processor";
    }
    struct Adaptive {
        double offset, low, high, negativeGain;
    };
    // Ramps that grey, fade and keep pixels, and that keep none; equal and
    // crossed thresholds; a negative gain of 0, 1 and above 1; offsets of 0,
    // whole and not.
    const Adaptive adaptives[] = {
        {0, 0.5, 0.75, 1.0},       {4096, 0.001, 0.2, 0.5},   {256, 0.0005, 0.003, 2.0},
        {1024, 0.02, 0.02, 0.0},   {0, 0.3, 0.1, -1.0},       {100.5, -1.0, 1e-6, 0.25},
        {256, 0.0052, 0.047, 1.0}, {-70000, 0.001, 0.9, 1.0}, {0, 0.0, 1e-9, 3.0},
        {0.1, 0.001, 0.01, 1.0},   {0, 1.0, 2.0, 1.0},        {256, 1.0, 1.5, 0.5}};
    for (const Body& body : bodies) {
        if (!body.available) {
            continue;
        }
        for (int32_t cols : {1, 3, 4, 5, 8, 9, 11, 13, 16, 17, 24, 25, 37, 50}) {
            for (const Matrix3& m : kMatrices) {
                for (const Adaptive& a : adaptives) {
                    SCOPED_TRACE(testing::Message()
                                 << body.name << " cols " << cols << " offset " << a.offset
                                 << " thresholds " << a.low << ", " << a.high << " gain "
                                 << a.negativeGain << " matrix " << m[0][0]);
                    const Planes source(cols);
                    Planes plain(cols);
                    Planes vector(cols);
                    Planes inPlace(cols);
                    Planes widest(cols);
                    const AdaptiveMatrix adaptive{a.offset, a.low, a.high, a.negativeGain, m};
                    matrix_rows::applyPlain(adaptive, source.in(), plain.out(), 0, cols);
                    applyWith(body.adaptive, adaptive, source.in(), vector.out(), cols);
                    applyWith(body.adaptive, adaptive, inPlace.in(), inPlace.out(), cols);
                    matrix_rows::apply(adaptive, source.in(), widest.out(), cols);
                    EXPECT_EQ(vector.samples, plain.samples);
                    EXPECT_EQ(inPlace.samples, plain.samples);
                    EXPECT_EQ(widest.samples, plain.samples);

                    const Matrix matrix{a.offset, m};
                    matrix_rows::applyPlain(matrix, source.in(), plain.out(), 0, cols);
                    applyWith(body.matrix, matrix, source.in(), vector.out(), cols);
                    Planes matrixInPlace(cols);
                    applyWith(body.matrix, matrix, matrixInPlace.in(), matrixInPlace.out(), cols);
                    EXPECT_EQ(vector.samples, plain.samples);
                    EXPECT_EQ(matrixInPlace.samples, plain.samples);
                }
            }
        }
    }
}

}  // namespace
