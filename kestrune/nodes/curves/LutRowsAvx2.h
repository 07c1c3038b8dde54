#pragma once

#include <cstdint>

// The table lookup of a row sixteen samples at a time, for processors with
// AVX2; called only after available() said so. out[x] = lut[in[x] >> shift]
// for a table of an even number of entries that every index falls in; the
// output row may be the input row. Returns the first column it left: a
// multiple of sixteen.
namespace lut_rows_avx2 {

bool available();

int32_t lookUp(const unsigned short* in, unsigned short* out, int32_t cols,
               const unsigned short* lut, unsigned shift);

}  // namespace lut_rows_avx2
