#pragma once

#include <cstdint>

// The column pass thirty-two columns at a time, for processors with
// AVX-512BW; the caller finishes what it leaves. Same results as the AVX2,
// SSE2 and plain forms.
namespace filter_avx512 {

bool available();

// Output row d[first, end) from the Taps (7 or 9) rows of `window`, as
// filter_avx2::filterColumns. Returns the first column not written (a
// multiple of thirty-two past `first`).
int32_t filterColumns(const unsigned short* const* window, const int32_t* kernel, int32_t taps,
                      int32_t shift, bool limit, unsigned short* d, int32_t first, int32_t end);

}  // namespace filter_avx512
