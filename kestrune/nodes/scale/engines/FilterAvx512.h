#pragma once

#include <cstdint>

#include "nodes/scale/engines/FilterAvx2.h"

// The downscaling passes thirty-two rows or columns at a time, for processors
// with AVX-512BW; the caller finishes what they leave. Same results as the
// AVX2, SSE2 and plain forms.
namespace filter_avx512 {

bool available();

// Output row d[first, end) from the Taps (7 or 9) rows of `window`, as
// filter_avx2::filterColumns. Returns the first column not written (a
// multiple of thirty-two past `first`).
int32_t filterColumns(const unsigned short* const* window, const int32_t* kernel, int32_t taps,
                      int32_t shift, bool limit, unsigned short* d, int32_t first, int32_t end);

// Thirty-two rows as filter_avx2::filterRows does sixteen; the walk's room
// holds 64-byte vectors at 64-byte boundaries.
bool filterRows(const unsigned short* const* in, int32_t n, unsigned short* const* out,
                int32_t outputs, const filter_avx2::RowWalk& walk);

}  // namespace filter_avx512
