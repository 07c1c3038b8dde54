/*
 * Applies a 3×3 colour matrix, either plain or blended by saturation, to one row of 16-bit RGB
 * samples. It tries the AVX-512 body first, then AVX2, then the scalar loop. Each vector body
 * returns the column where it stopped, so the next, narrower body starts from there.
 */
#include "nodes/color/MatrixRows.h"

#include <cstddef>

#include "nodes/color/ColorArithmetic.h"
#include "nodes/color/MatrixRowsAvx2.h"
#include "nodes/color/MatrixRowsAvx512.h"

namespace matrix_rows {

void applyPlain(const Matrix& matrix, RgbRow in, RgbOutRow out, int32_t first, int32_t end) {
    const double o = matrix.offset;
    const Matrix3& m = matrix.m;
    const double m00 = m[0][0], m01 = m[0][1], m02 = m[0][2];
    const double m10 = m[1][0], m11 = m[1][1], m12 = m[1][2];
    const double m20 = m[2][0], m21 = m[2][1], m22 = m[2][2];
    // All three samples of a pixel are read before any is written, so out may be the same row as
    // in.
    for (int32_t x = first; x < end; ++x) {
        const double r = in.r[x] - o;
        const double g = in.g[x] - o;
        const double b = in.b[x] - o;
        // The grouping (m01·g + m00·r) + m02·b matches times() in the vector bodies; regrouping
        // would change the rounding and break bit-equality with them.
        const double c0 = (m01 * g + m00 * r) + m02 * b;
        const double c1 = (m11 * g + m10 * r) + m12 * b;
        const double c2 = (m21 * g + m20 * r) + m22 * b;
        out.r[x] = roundTo16(c0 + o);
        out.g[x] = roundTo16(c1 + o);
        out.b[x] = roundTo16(c2 + o);
    }
}

void applyPlain(const AdaptiveMatrix& matrix, RgbRow in, RgbOutRow out, int32_t first,
                int32_t end) {
    const double o = matrix.offset;
    const double low = matrix.low;
    const double high = matrix.high;
    const double n = matrix.negativeGain;
    const Matrix3& m = matrix.m;
    for (int32_t x = first; x < end; ++x) {
        const double v[3] = {in.r[x] - o, in.g[x] - o, in.b[x] - o};
        // Per the header, the weight is 0 up to low and 1 from high.
        const double t = adaptiveWeight(saturationOf(v[0], v[1], v[2]), low, high);
        unsigned short* targets[3] = {out.r + x, out.g + x, out.b + x};
        for (size_t i = 0; i < 3; ++i) {
            const double c = (m[i][1] * v[1] + m[i][0] * v[0]) + m[i][2] * v[2];
            // Blends toward the sample less the offset. A negative blend is scaled by n before the
            // offset is added back.
            double blended = (1.0 - t) * c + t * v[i];
            if (blended < 0.0) {
                blended *= n;
            }
            *targets[i] = roundTo16(blended + o);
        }
    }
}

// Reports only AVX2, although applyWidest may use the AVX-512 body first.
bool vectorBodyAvailable() {
    return matrix_rows_avx2::available();
}

namespace {

// The widest body the processor has, the narrower ones on what it leaves.
template <class Kind>
void applyWidest(const Kind& matrix, RgbRow in, RgbOutRow out, int32_t cols) {
    // Worked through for cols = 21 with both instruction sets: AVX-512 stops at 16, AVX2 does four
    // more and stops at 20, and the plain loop does column 20.
    int32_t done = 0;
    if (matrix_rows_avx512::available()) {
        done = matrix_rows_avx512::apply(matrix, in, out, done, cols);
    }
    if (vectorBodyAvailable()) {
        done = matrix_rows_avx2::apply(matrix, in, out, done, cols);
    }
    // Always called, even for an empty range when done equals cols.
    applyPlain(matrix, in, out, done, cols);
}

}  // namespace

void apply(const Matrix& matrix, RgbRow in, RgbOutRow out, int32_t cols) {
    applyWidest(matrix, in, out, cols);
}

// Shares the same dispatch as the plain matrix overload.
void apply(const AdaptiveMatrix& matrix, RgbRow in, RgbOutRow out, int32_t cols) {
    applyWidest(matrix, in, out, cols);
}

}  // namespace matrix_rows
