#pragma once

#include <cstdint>

// The per-row body of the CPU "BayerColorBalance" node. Where the processor
// has AVX2 and every product of the row fits 32 bits, sixteen samples go at a
// time with the plain body's results; the plain body does the rest.
namespace bayer_balance_rows {

// out = clamp(((in − offset)·gain >> 13) + offset, 0, limit), the gain of
// even columns and of odd ones in 13-bit fixed point.
struct RowBalance {
    int64_t even = 8192;
    int64_t odd = 8192;
    int64_t offset = 0;
    int64_t limit = 65535;
};

// Columns [0, cols); the output row may be the input row.
void apply(const RowBalance& balance, const unsigned short* in, unsigned short* out, int32_t cols);

// The plain body over columns [first, end).
void applyPlain(const RowBalance& balance, const unsigned short* in, unsigned short* out,
                int32_t first, int32_t end);

// Whether every (in − offset)·gain and the sums after it fit 32 bits.
bool fitsInt32(const RowBalance& balance);

}  // namespace bayer_balance_rows
