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
    void setAlignment(int32_t alignment) { requestedAlignment_ = alignment; }

    Rows calls;
};

TEST(StripedParallelProcessorTest, EveryThreadGetsItsStripeAndEmptyStripesGetZeros) {
    StripeRecorder recorder;
    ASSERT_FALSE(recorder.setThreadingModel("None").isError());
    ASSERT_FALSE(recorder.setNumThreads(4).isError());
    recorder.setNumRows(3);
    EXPECT_FALSE(recorder.run().isError());
    EXPECT_EQ(recorder.calls, (Rows{{0, 1}, {1, 1}, {2, 1}, {0, 0}}));

    recorder.calls.clear();
    recorder.setNumRows(10);
    EXPECT_FALSE(recorder.run().isError());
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
    EXPECT_EQ(recorder.calls, (Rows{{0, 8}, {8, 12}, {0, 0}, {0, 0}}));
}

TEST(StripedParallelProcessorTest, NoThreadCountFailsBeforeAnyStripe) {
    StripeRecorder recorder;
    recorder.setNumRows(10);
    const ErrorValue result = recorder.run();
    EXPECT_EQ(result.getMsg(), "Invalid number of threads 0");
    EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
