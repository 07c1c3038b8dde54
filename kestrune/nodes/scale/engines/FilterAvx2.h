#pragma once

#include <cstdint>

// The downscaling passes sixteen rows or columns at a time, for processors
// with AVX2; the caller finishes what they leave. Same results as the SSE2
// and plain forms.
namespace filter_avx2 {

bool available();

// Output row d[first, end) from the Taps (7 or 9) rows of `window` with the
// kernel, shifted right by `shift` and clamped to 16 bits, limited when
// `limit` is set; 32-bit sums of 16-bit coefficients only. Returns the first
// column not written (a multiple of sixteen past `first`).
int32_t filterColumns(const unsigned short* const* window, const int32_t* kernel, int32_t taps,
                      int32_t shift, bool limit, unsigned short* d, int32_t first, int32_t end);

// How a row is walked: output k has phase k mod phases; after it the window
// centre advances by steps[phase]. The limiter acts on interior outputs only,
// those whose window ends before the row's last sample.
struct RowWalk {
    const int32_t* const* kernels = nullptr;
    const int32_t* steps = nullptr;
    int32_t phases = 0;
    int32_t taps = 0;
    int32_t shift = 12;
    bool limit = false;
    // Room of at least n and `outputs` 32-byte vectors at 32-byte boundaries;
    // null: room the calling thread keeps.
    void* columns = nullptr;
    void* results = nullptr;
};

constexpr int32_t kMaxPhases = 32;

// Sixteen rows of n samples into sixteen rows of `outputs` samples, borders
// replicated. False, writing nothing, for what it does not handle.
bool filterRows(const unsigned short* const* in, int32_t n, unsigned short* const* out,
                int32_t outputs, const RowWalk& walk);

}  // namespace filter_avx2
