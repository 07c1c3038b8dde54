/*
 * Checks that a striped vertical filter gives the same output whatever threading model, thread
 * count and stripes per thread the processor uses. A single-threaded run of the same filter on the
 * same image is the reference. Each striped configuration runs twice and is compared with that
 * reference sample for sample. Each stripe reads rows outside itself but writes only its own, so a
 * stripe that is skipped, misplaced or given the wrong bounds shows up as a leftover marker or a
 * wrong value.
 */
#include "framework/StripedParallelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int32_t kColumns = 37;

// Fills rows x kColumns samples from a fixed-seed linear congruential step, so the reference
// filter and every striped filter built for the same row count see identical input.
std::vector<uint16_t> testImage(int32_t rows) {
    std::vector<uint16_t> samples(static_cast<size_t>(rows) * kColumns);
    uint32_t state = 12345;
    for (uint16_t& sample : samples) {
        state = state * 1103515245u + 12345u;
        sample = static_cast<uint16_t>(state >> 16);
    }
    return samples;
}

// A vertical filter that reads the rows next to its stripe from the shared
// input and writes only its own rows; unwritten rows keep a marker.
class VerticalFilter : public StripedParallelProcessor {
public:
    // The input is held by reference, so the vector must outlive the filter; here it lives for the
    // whole body of the row loop. The output starts filled with a marker, so a row that no stripe
    // writes differs from the reference.
    VerticalFilter(const std::vector<uint16_t>& input, int32_t rows)
        : input_(input), output_(input.size(), 0xDEAD), rows_(rows) {
        // Gives the processor the number of rows it divides into stripes.
        setNumRows(static_cast<uint32_t>(rows));
    }

    // Weights the row above, the row itself and the row below 1:2:1, adds the column index and
    // divides by 4. At the image edges the missing neighbour is replaced by the edge row, so with
    // one row all three pointers are row 0.
    ErrorValue processStripe(int32_t firstRow, int32_t rows) override {
        for (int32_t r = firstRow; r < firstRow + rows; ++r) {
            const uint16_t* above = row(std::max(r - 1, 0));
            const uint16_t* centre = row(r);
            const uint16_t* below = row(std::min(r + 1, rows_ - 1));
            uint16_t* out = &output_[static_cast<size_t>(r) * kColumns];
            for (int32_t x = 0; x < kColumns; ++x) {
                // The sum is computed in int, so it cannot wrap at 16 bits. For example above 4,
                // centre 8, below 0 at x 3 gives (4 + 16 + 0 + 3) / 4 = 5.
                out[x] = static_cast<uint16_t>((above[x] + 2 * centre[x] + below[x] + x) / 4);
            }
        }
        return ErrorValue();
    }

    const std::vector<uint16_t>& output() const { return output_; }

private:
    const uint16_t* row(int32_t r) const { return &input_[static_cast<size_t>(r) * kColumns]; }

    const std::vector<uint16_t>& input_;
    std::vector<uint16_t> output_;
    int32_t rows_;
};

TEST(StripedParallelProcessorConcurrencyTest, StripedRunsEqualTheSingleThreadRun) {
    // One row is fewer than every thread count tried. 101 is prime, so none of the counts 2 to 8
    // divides it evenly.
    for (const int32_t rows : {1, 7, 64, 101}) {
        const std::vector<uint16_t> input = testImage(rows);
        VerticalFilter whole(input, rows);
        ASSERT_FALSE(whole.setNumThreads(1).isError());
        ASSERT_FALSE(whole.run().isError());
        for (const char* model : {"native", "pthread-pool", "shared-pthread-pool", "Boost"}) {
            for (int32_t threads = 2; threads <= 8; ++threads) {
                for (const int32_t perThread :
                     {1, StripedParallelProcessor::kBalancedStripesPerThread}) {
                    VerticalFilter striped(input, rows);
                    striped.setStripesPerThread(perThread);
                    ASSERT_FALSE(striped.setThreadingModel(model).isError());
                    ASSERT_FALSE(striped.setThreadGroupId("stripes").isError());
                    ASSERT_FALSE(striped.setNumThreads(threads).isError());
                    // Twice: the second run takes the stripes from the start again.
                    for (int run = 0; run < 2; ++run) {
                        ASSERT_FALSE(striped.run().isError());
                    }
                    // Compares every sample, including rows that a missed stripe would leave at
                    // the marker.
                    EXPECT_EQ(striped.output(), whole.output())
                        << model << ", " << rows << " rows, " << threads << " threads, "
                        << perThread << " stripes each";
                }
            }
        }
    }
}

}  // namespace
