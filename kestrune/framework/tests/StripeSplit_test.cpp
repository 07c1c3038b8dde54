/*
 * Checks computeStripes, which splits a layout's rows among its threads into stripes. Each stripe
 * has a first row, a row count and the overlap rows read above and below it. A table covers plain
 * and aligned splits, more threads than rows, zero rows or threads, alignment overflow and overlap
 * near the edges. Each run must replace prefilled stripes with exactly the expected list and count
 * the non-empty ones.
 */
#include "framework/StripeSplit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

// Lets gtest print a mismatching stripe in the same field order as the table comment.
std::ostream& operator<<(std::ostream& out, const Stripe& s) {
    return out << "{" << s.firstRow << ", " << s.rows << ", " << s.overlapBefore << ", "
               << s.overlapAfter << "}";
}

namespace {

struct SplitCase {
    const char* what;
    int32_t rows;
    int32_t threads;
    int32_t overlap;
    int32_t alignment;
    std::vector<Stripe> expected;  // first row, rows, overlap before, overlap after
};

// Builds equal stripes; the first has no overlap above and the last none below. For example, 1080
// rows on 8 threads give 135-row stripes with 2 overlap rows at each inner edge.
std::vector<Stripe> evenStripes(int32_t count, int32_t rows, int32_t overlap) {
    std::vector<Stripe> stripes;
    for (int32_t i = 0; i < count; ++i) {
        stripes.push_back({i * rows, rows, i == 0 ? 0 : overlap, i == count - 1 ? 0 : overlap});
    }
    return stripes;
}

TEST(StripeSplitTest, LayoutsOfEverySplit) {
    // A stripe that gets no rows is all zeros, its overlap included.
    const Stripe none{0, 0, 0, 0};
    // In the plain case, 10 rows over 4 threads give 3, 3, 2, 2: the two leftover rows go to the
    // first stripes. With alignment 8, 100 rows over 3 threads give 32, 32 and the remaining 36 on
    // the last stripe.
    const SplitCase cases[] = {
        {"plain", 10, 4, 0, 1, {{0, 3, 0, 0}, {3, 3, 0, 0}, {6, 2, 0, 0}, {8, 2, 0, 0}}},
        {"plain, more threads than rows",
         3,
         4,
         0,
         1,
         {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}, none}},
        {"no rows", 0, 3, 2, 8, {none, none, none}},
        {"no threads", 10, 0, 0, 1, {}},
        {"aligned, rest on the last",
         100,
         3,
         0,
         8,
         {{0, 32, 0, 0}, {32, 32, 0, 0}, {64, 36, 0, 0}}},
        {"aligned, widened and rest",
         100,
         4,
         0,
         16,
         {{0, 32, 0, 0}, {32, 32, 0, 0}, {64, 16, 0, 0}, {80, 20, 0, 0}}},
        {"aligned, rest on the last widened",
         20,
         4,
         0,
         8,
         {{0, 8, 0, 0}, {8, 12, 0, 0}, none, none}},
        {"aligned, fewer rows than the alignment", 5, 3, 0, 8, {{0, 5, 0, 0}, none, none}},
        {"aligned, alignment times threads beyond 32 bits",
         100,
         4,
         0,
         1 << 30,
         {{0, 100, 0, 0}, none, none, none}},
        {"overlap on full-height frames", 1080, 8, 2, 1, evenStripes(8, 135, 2)},
        // Above a stripe near the top: the rows that exist, not nothing.
        {"overlap near the top", 5, 3, 2, 1, {{0, 2, 0, 2}, {2, 2, 2, 1}, {4, 1, 2, 0}}},
        {"overlap with empty stripes", 2, 4, 1, 1, {{0, 1, 0, 1}, {1, 1, 1, 0}, none, none}},
        // Shortened above at the parity of the overlap, so the row phase stays.
        {"overlap keeps the row phase",
         12,
         4,
         4,
         1,
         {{0, 3, 0, 4}, {3, 3, 2, 4}, {6, 3, 4, 3}, {9, 3, 4, 0}}},
        {"aligned with overlap",
         8,
         4,
         4,
         2,
         {{0, 2, 0, 4}, {2, 2, 2, 4}, {4, 2, 4, 2}, {6, 2, 4, 0}}},
        {"negative overlap reads nothing", 10, 2, -3, 1, {{0, 5, 0, 0}, {5, 5, 0, 0}}},
    };
    for (const SplitCase& c : cases) {
        StripeLayout layout;
        layout.rows = c.rows;
        layout.threads = c.threads;
        layout.overlap = c.overlap;
        layout.alignment = c.alignment;
        // The three dummy stripes show that every case replaces the old contents and resizes the
        // list to one entry per thread, or empties it for zero threads.
        layout.stripes.assign(3, Stripe{7, 7, 7, 7});
        computeStripes(layout);
        EXPECT_EQ(layout.stripes, c.expected) << c.what;
        int32_t nonEmpty = 0;
        for (const Stripe& stripe : c.expected) {
            nonEmpty += stripe.rows > 0 ? 1 : 0;
        }
        // The expected count comes from the table itself: the stripes with at least one row.
        EXPECT_EQ(layout.nonEmptyStripes, nonEmpty) << c.what;
    }
}

}  // namespace
