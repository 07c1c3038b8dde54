/*
 * Balances one row of Bayer samples with separate 13-bit fixed-point gains for even and odd
 * columns about an offset, clamped to [0, limit]. apply gives the AVX2 path the row when fitsInt32
 * shows no 32-bit product can overflow; applyPlain then finishes from the column it stopped at.
 */
#include "nodes/color/BayerBalanceRows.h"

#include <algorithm>

#include "nodes/color/BayerBalanceRowsAvx2.h"

namespace bayer_balance_rows {

namespace {

// (s − o)·G is formed in 64 bits: gains of 4 and more occur in white balance.
inline unsigned short scaled(unsigned short s, int64_t gain, int64_t o, int64_t limit) {
    const int64_t v = (((s - o) * gain) >> 13) + o;
    // Keeps v when it sets no bit outside limit; otherwise negatives become 0 and the rest limit,
    // e.g. 70000 with limit 65535 becomes 65535.
    return static_cast<unsigned short>((v & ~limit) == 0 ? v : (v < 0 ? 0 : limit));
}

int64_t magnitude(int64_t x) {
    return x < 0 ? -x : x;
}

}  // namespace

void applyPlain(const RowBalance& balance, const unsigned short* in, unsigned short* out,
                int32_t first, int32_t end) {
    const int64_t o = balance.offset;
    const int64_t limit = balance.limit;
    int32_t x = first;
    // An odd starting column is done alone so the paired loop starts on an even column.
    if (x < end && (x & 1) != 0) {
        out[x] = scaled(in[x], balance.odd, o, limit);
        ++x;
    }
    for (; x + 1 < end; x += 2) {
        out[x] = scaled(in[x], balance.even, o, limit);
        out[x + 1] = scaled(in[x + 1], balance.odd, o, limit);
    }
    if (x < end) {
        out[x] = scaled(in[x], balance.even, o, limit);
    }
}

bool fitsInt32(const RowBalance& balance) {
    constexpr int64_t kLimit = int64_t{1} << 31;
    const int64_t o = balance.offset;
    // An offset below 2^30 keeps the shifted product plus offset within 32 bits.
    if (magnitude(o) >= (int64_t{1} << 30) || magnitude(balance.even) >= kLimit ||
        magnitude(balance.odd) >= kLimit) {
        return false;
    }
    // The largest |s − o| over the samples 0..65535.
    const int64_t reach = std::max(magnitude(o), magnitude(65535 - o));
    // Example: offset 4096 gives reach 61439; at gain 8192 the product 503,308,288 is below 2^31.
    return reach * std::max(magnitude(balance.even), magnitude(balance.odd)) < kLimit;
}

void apply(const RowBalance& balance, const unsigned short* in, unsigned short* out, int32_t cols) {
    int32_t done = 0;
    if (bayer_balance_rows_avx2::available() && fitsInt32(balance)) {
        done = bayer_balance_rows_avx2::apply(balance, in, out, cols);
    }
    // done is 0 without AVX2, so the plain body covers the whole row.
    applyPlain(balance, in, out, done, cols);
}

}  // namespace bayer_balance_rows
