#pragma once

#include <cstdint>

#include "nodes/color/BayerBalanceRows.h"

// The vector body of the Bayer balance rows, for processors with AVX2; called
// only after available() said so, for rows whose products fit 32 bits.
// Returns the first column it left: a multiple of sixteen.
namespace bayer_balance_rows_avx2 {

bool available();

int32_t apply(const bayer_balance_rows::RowBalance& balance, const unsigned short* in,
              unsigned short* out, int32_t cols);

}  // namespace bayer_balance_rows_avx2
