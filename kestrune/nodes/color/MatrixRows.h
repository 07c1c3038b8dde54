#pragma once

#include <array>
#include <cstdint>

// The per-row bodies of the CPU matrix nodes. Where the processor has
// AVX-512 eight pixels go at a time, else with AVX2 four, the same operations
// in the same order as the plain body, so all give the same bits; the
// narrower bodies do the rest.
namespace matrix_rows {

// Row r, column c: m[r][c]; the same type as ColorMatrix3.
using Matrix3 = std::array<std::array<double, 3>, 3>;
constexpr Matrix3 kIdentity{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

// The three sample rows of planes 0, 1, 2; an output row may be its input row.
struct RgbRow {
    const unsigned short* r;
    const unsigned short* g;
    const unsigned short* b;
};
struct RgbOutRow {
    unsigned short* r;
    unsigned short* g;
    unsigned short* b;
};

// c = M·(x − o) + o.
struct Matrix {
    double offset = 0.0;
    Matrix3 m = kIdentity;
};

// The matrix result blended with x − o by the pixel's saturation: weight 0 up
// to `low`, 1 from `high`; a negative blend is scaled by `negativeGain`.
struct AdaptiveMatrix {
    double offset = 0.0;
    double low = 0.5;
    double high = 0.75;
    double negativeGain = 1.0;
    Matrix3 m = kIdentity;
};

// Columns [0, cols).
void apply(const Matrix& matrix, RgbRow in, RgbOutRow out, int32_t cols);
void apply(const AdaptiveMatrix& matrix, RgbRow in, RgbOutRow out, int32_t cols);

// The plain bodies over columns [first, end).
void applyPlain(const Matrix& matrix, RgbRow in, RgbOutRow out, int32_t first, int32_t end);
void applyPlain(const AdaptiveMatrix& matrix, RgbRow in, RgbOutRow out, int32_t first, int32_t end);

// Whether apply() takes the vector body.
bool vectorBodyAvailable();

}  // namespace matrix_rows
