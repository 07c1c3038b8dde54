#pragma once

#include <cstdint>

// The column filter of the downscaling passes sixteen columns at a time, for
// processors with AVX2; the caller finishes the columns it leaves.
namespace column_filter_avx2 {

bool available();

// Output row d[first, end) from the Taps (7 or 9) rows of `window` with the
// kernel, shifted right by `shift` and clamped to 16 bits, limited when
// `limit` is set; 32-bit sums of 16-bit coefficients only. Returns the first
// column not written (a multiple of sixteen past `first`).
int32_t filterColumns(const unsigned short* const* window, const int32_t* kernel, int32_t taps,
                      int32_t shift, bool limit, unsigned short* d, int32_t first, int32_t end);

}  // namespace column_filter_avx2
