#pragma once

#include <cstdint>

#include "nodes/color/MatrixRows.h"

// The vector bodies of the matrix rows, for processors with AVX-512F; called
// only after available() said so. Each takes columns from `first` and
// returns the first column it left: `first` plus a multiple of eight.
namespace matrix_rows_avx512 {

bool available();

int32_t apply(const matrix_rows::Matrix& matrix, matrix_rows::RgbRow in, matrix_rows::RgbOutRow out,
              int32_t first, int32_t end);
int32_t apply(const matrix_rows::AdaptiveMatrix& matrix, matrix_rows::RgbRow in,
              matrix_rows::RgbOutRow out, int32_t first, int32_t end);

}  // namespace matrix_rows_avx512
