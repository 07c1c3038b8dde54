/*
 * Records the stripe that each processStripe call receives and checks the partitions the processor
 * makes under the "None" threading model, where the calls come in order. The cases cover fewer
 * rows than threads, uneven splits, a requested alignment, several stripes per thread, repeated
 * runs and a run with no thread count set.
 */
#include "framework/StripedParallelProcessor.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Rows = std::vector<std::pair<int32_t, int32_t>>;

class StripeRecorder : public StripedParallelProcessor {
public:
    ErrorValue processStripe(int32_t firstRow, int32_t rows) override {
        calls.emplace_back(firstRow, rows);
        return ErrorValue();
    }
    // Writes the inherited requestedAlignment_ directly; the test sets it before the first run.
    void setAlignment(int32_t alignment) { requestedAlignment_ = alignment; }

    Rows calls;
};

TEST(StripedParallelProcessorTest, EveryThreadGetsItsStripeAndEmptyStripesGetZeros) {
    StripeRecorder recorder;
    ASSERT_FALSE(recorder.setThreadingModel("None").isError());
    ASSERT_FALSE(recorder.setNumThreads(4).isError());
    recorder.setNumRows(3);
    EXPECT_FALSE(recorder.run().isError());
    // With 3 rows and 4 threads, each of the first three stripes gets one row and the fourth
    // thread still gets a call, with the empty stripe {0, 0}.
    EXPECT_EQ(recorder.calls, (Rows{{0, 1}, {1, 1}, {2, 1}, {0, 0}}));

    recorder.calls.clear();
    recorder.setNumRows(10);
    EXPECT_FALSE(recorder.run().isError());
    // 10 rows over 4 threads is 2 each with 2 left over, so the first two stripes take 3 rows and
    // the last two take 2.
    EXPECT_EQ(recorder.calls, (Rows{{0, 3}, {3, 3}, {6, 2}, {8, 2}}));

    recorder.calls.clear();
    ASSERT_FALSE(recorder.setNumThreads(1).isError());
    EXPECT_FALSE(recorder.run().isError());
    EXPECT_EQ(recorder.calls, (Rows{{0, 10}}));
}

TEST(StripedParallelProcessorTest, AlignmentSetBeforeTheFirstRunShapesTheStripes) {
    StripeRecorder recorder;
    ASSERT_FALSE(recorder.setThreadingModel("None").isError());
    ASSERT_FALSE(recorder.setNumThreads(4).isError());
    recorder.setAlignment(8);
    recorder.setNumRows(20);
    EXPECT_FALSE(recorder.run().isError());
    // With alignment 8, the 20 rows split only at row 8, and the two remaining threads get empty
    // stripes.
    EXPECT_EQ(recorder.calls, (Rows{{0, 8}, {8, 12}, {0, 0}, {0, 0}}));
}

// With more stripes than threads the threads take them in turn: in the
// calling thread that is every non-empty stripe in order, whatever the index.
TEST(StripedParallelProcessorTest, StripesTakenInTurnCoverTheRowsOnce) {
    struct Case {
        int32_t threads;
        int32_t perThread;
        uint32_t rows;
        Rows calls;
    };
    // For example, 2 threads x 3 stripes make 6 stripes over 10 rows: 1 each with 4 left over, so
    // four stripes of 2 and two of 1. With 4 stripes per thread over 3 rows, only the three
    // non-empty stripes appear.
    const Case cases[] = {
        {2, 3, 10, Rows{{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 1}, {9, 1}}},
        {2, 4, 3, Rows{{0, 1}, {1, 1}, {2, 1}}},
        {1, 4, 10, Rows{{0, 10}}},
    };
    for (const Case& c : cases) {
        StripeRecorder recorder;
        recorder.setStripesPerThread(c.perThread);
        ASSERT_FALSE(recorder.setThreadingModel("None").isError());
        ASSERT_FALSE(recorder.setNumThreads(c.threads).isError());
        recorder.setNumRows(c.rows);
        // The second run must hand out the same stripes from the first one again.
        for (int run = 0; run < 2; ++run) {
            recorder.calls.clear();
            EXPECT_FALSE(recorder.run().isError());
            EXPECT_EQ(recorder.calls, c.calls) << c.threads << " threads, run " << run;
        }
    }
}

TEST(StripedParallelProcessorTest, NoThreadCountFailsBeforeAnyStripe) {
    StripeRecorder recorder;
    recorder.setNumRows(10);
    const ErrorValue result = recorder.run();
    // A fresh processor has no thread count, and run reports that before any processStripe call.
    EXPECT_EQ(result.getMsg(), "Invalid number of threads 0");
    EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
