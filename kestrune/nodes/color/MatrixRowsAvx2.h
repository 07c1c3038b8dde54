#pragma once

#include <cstdint>

#include "nodes/color/MatrixRows.h"

// The vector bodies of the matrix rows, for processors with AVX2; called only
// after available() said so. Each takes columns from `first` and returns the
// first column it left: `first` plus a multiple of four.
namespace matrix_rows_avx2 {

bool available();

int32_t apply(const matrix_rows::Matrix& matrix, matrix_rows::RgbRow in, matrix_rows::RgbOutRow out,
              int32_t first, int32_t end);
int32_t apply(const matrix_rows::AdaptiveMatrix& matrix, matrix_rows::RgbRow in,
              matrix_rows::RgbOutRow out, int32_t first, int32_t end);

}  // namespace matrix_rows_avx2
