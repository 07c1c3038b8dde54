#pragma once

#include <cstdint>
#include <vector>

// One thread's share of an image's rows, with the rows above and below it
// that the thread may read.
struct Stripe {
    int32_t firstRow = 0;
    int32_t rows = 0;
    int32_t overlapBefore = 0;
    int32_t overlapAfter = 0;
};

inline bool operator==(const Stripe& a, const Stripe& b) {
    return a.firstRow == b.firstRow && a.rows == b.rows && a.overlapBefore == b.overlapBefore &&
           a.overlapAfter == b.overlapAfter;
}

struct StripeLayout {
    int32_t rows = 0;
    int32_t threads = 0;
    int32_t overlap = 0;
    int32_t alignment = 1;
    std::vector<Stripe> stripes;
    int32_t nonEmptyStripes = 0;
};

// Fills the stripes and the non-empty count from rows, threads, overlap and
// alignment: the aligned split when the alignment is above 1, else the plain
// split, with the overlap rule when the overlap is not 0. Stripes without rows
// are all zeros.
void computeStripes(StripeLayout& layout);

// Rows split into n stripes of q or q+1 rows, the larger ones first.
std::vector<Stripe> splitPlain(int32_t threads, int32_t rows);
std::vector<Stripe> splitOverlap(int32_t threads, int32_t rows, int32_t overlap);
// Stripe heights in multiples of the alignment, the remainder on one stripe.
std::vector<Stripe> splitAligned(int32_t threads, int32_t rows, int32_t overlap, int32_t alignment);

// Row counts are requested unsigned and kept signed in the layout; counts
// beyond the signed range are cut to it.
int32_t stripeRowCount(uint32_t requestedRows);
