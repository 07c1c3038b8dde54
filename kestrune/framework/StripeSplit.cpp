/*
 * Divides an image's rows among threads as contiguous stripes. Stripes may be widened by overlap
 * rows above and below and sized in multiples of an alignment. computeStripes picks the splitter
 * from its layout, then resets empty stripes and counts the others.
 */
#include "framework/StripeSplit.h"

#include <algorithm>
#include <limits>

namespace {

// Overlap rule. Above a stripe: the overlap, or the rows that exist above it,
// kept at the overlap's parity so that a window that starts above the stripe
// keeps the row phase (the Bayer phase) that the full overlap gives. Below
// it: the overlap, or the rows that remain.
void applyOverlap(std::vector<Stripe>& stripes, int32_t rows, int32_t overlap) {
    // A negative overlap counts as none.
    const int64_t wanted = std::max(overlap, 0);
    for (Stripe& stripe : stripes) {
        if (stripe.rows < 1) {
            continue;
        }
        int64_t before = std::min<int64_t>(wanted, stripe.firstRow);
        // Overlap 3 with firstRow 2: before is 2, and the 1 row short is odd, so before drops to
        // 1. The window start then stays an odd number of rows above the stripe, like the full
        // overlap.
        if ((wanted - before) % 2 != 0) {
            before = std::max<int64_t>(before - 1, 0);
        }
        const int64_t below = int64_t{rows} - stripe.firstRow - stripe.rows;
        stripe.overlapBefore = static_cast<int32_t>(before);
        stripe.overlapAfter = static_cast<int32_t>(std::min(wanted, below));
    }
}

void setRunningFirstRows(std::vector<Stripe>& stripes) {
    int32_t next = 0;
    for (Stripe& stripe : stripes) {
        stripe.firstRow = next;
        next += stripe.rows;
    }
}

}  // namespace

std::vector<Stripe> splitPlain(int32_t threads, int32_t rows) {
    if (threads < 1) {
        return {};
    }
    std::vector<Stripe> stripes(static_cast<size_t>(threads));
    if (rows < 1) {
        return stripes;
    }
    // 10 rows on 4 threads: share 2, remainder 2, so 3, 3, 2, 2 rows starting at 0, 3, 6 and 8;
    // more threads than rows leaves the trailing stripes empty.
    const int32_t share = rows / threads;
    const int32_t remainder = rows - share * threads;
    for (int32_t i = 0; i < threads; ++i) {
        stripes[static_cast<size_t>(i)].rows = i < remainder ? share + 1 : share;
    }
    setRunningFirstRows(stripes);
    return stripes;
}

std::vector<Stripe> splitOverlap(int32_t threads, int32_t rows, int32_t overlap) {
    std::vector<Stripe> stripes = splitPlain(threads, rows);
    applyOverlap(stripes, rows, overlap);
    return stripes;
}

std::vector<Stripe> splitAligned(int32_t threads, int32_t rows, int32_t overlap,
                                 int32_t alignment) {
    if (threads < 1) {
        return {};
    }
    std::vector<Stripe> stripes(static_cast<size_t>(threads));
    if (rows < 1) {
        return stripes;
    }
    // 64-bit so that a large alignment times the thread count cannot overflow.
    const int64_t n = threads;
    const int64_t a = std::max(alignment, 1);
    // 100 rows, 3 threads, alignment 8: share 32, rest 4, widened 0, extra 4, giving 32, 32, 36
    // after the remainder step below.
    const int64_t share = (rows / (n * a)) * a;
    const int64_t rest = rows - share * n;
    const int64_t widened = rest / a;
    const int64_t extra = rest - widened * a;
    for (int64_t i = 0; i < n; ++i) {
        stripes[static_cast<size_t>(i)].rows =
            static_cast<int32_t>(i < widened ? share + a : share);
    }
    if (extra > 0) {
        // The unaligned remainder goes to the last stripe, or, when every share is 0, to the last
        // widened stripe (the first if none is widened): 20 rows, 4 threads and alignment 8 give
        // 8, 12, 0, 0.
        const int64_t target = share > 0 ? n - 1 : (widened != 0 ? widened - 1 : 0);
        stripes[static_cast<size_t>(target)].rows += static_cast<int32_t>(extra);
    }
    setRunningFirstRows(stripes);
    applyOverlap(stripes, rows, overlap);
    return stripes;
}

void computeStripes(StripeLayout& layout) {
    layout.stripes.clear();
    layout.nonEmptyStripes = 0;
    if (layout.alignment > 1 || layout.overlap != 0) {
        layout.stripes =
            layout.alignment < 2
                ? splitOverlap(layout.threads, layout.rows, layout.overlap)
                : splitAligned(layout.threads, layout.rows, layout.overlap, layout.alignment);
    } else {
        layout.stripes = splitPlain(layout.threads, layout.rows);
    }
    for (Stripe& stripe : layout.stripes) {
        if (stripe.rows < 1) {
            // Resetting also clears the running firstRow that empty stripes were given.
            stripe = Stripe();
        } else {
            ++layout.nonEmptyStripes;
        }
    }
}

int32_t stripeRowCount(uint32_t requestedRows) {
    // Requests beyond the int32 range are clamped, so 3000000000 becomes 2147483647.
    constexpr uint32_t kLargest = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(requestedRows < kLargest ? requestedRows : kLargest);
}
