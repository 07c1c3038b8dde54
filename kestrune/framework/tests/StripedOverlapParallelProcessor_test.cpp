/*
 * Tests the hook calls of StripedOverlapParallelProcessor with a recorder that logs each load,
 * process and store call in the calling thread. Each entry holds the first row, row count, overlap
 * before and after, and thread index. The tests check stripe shapes for several heights, overlaps
 * and alignments, that all loads precede all processes, and that the per-thread image list follows
 * the thread count. They also check that a missing thread count fails early and that a failed load
 * skips its stripe and joins the run's error.
 */
#include "framework/StripedOverlapParallelProcessor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// One recorded hook call; equality and printing let whole call lists compare and show in gtest.
struct HookCall {
    std::string hook;
    int32_t firstRow, rows, before, after, index;
    bool operator==(const HookCall& o) const {
        return hook == o.hook && firstRow == o.firstRow && rows == o.rows && before == o.before &&
               after == o.after && index == o.index;
    }
};

std::ostream& operator<<(std::ostream& out, const HookCall& c) {
    return out << c.hook << "{" << c.firstRow << ", " << c.rows << ", " << c.before << ", "
               << c.after << ", " << c.index << "}";
}

using Calls = std::vector<HookCall>;

// Records every hook in call order; runs in the calling thread only.
class HookRecorder : public StripedOverlapParallelProcessor {
public:
    // Sets the requested fields directly and picks the "None" model, so every hook runs in the
    // constructing thread.
    HookRecorder(uint32_t rows, int32_t overlap, int32_t alignment) {
        requestedRows_ = rows;
        requestedOverlap_ = overlap;
        requestedAlignment_ = alignment;
        EXPECT_FALSE(setThreadingModel("None").isError());
    }
    ErrorValue processStripe(int32_t f, int32_t n, int32_t a, int32_t b, int32_t i) override {
        return record("process", f, n, a, b, i);
    }
    ErrorValue loadStripe(int32_t f, int32_t n, int32_t a, int32_t b, int32_t i) override {
        return record("load", f, n, a, b, i);
    }
    ErrorValue storeStripe(int32_t f, int32_t n, int32_t a, int32_t b, int32_t i) override {
        return record("store", f, n, a, b, i);
    }

    void setOverlap(int32_t overlap) { requestedOverlap_ = overlap; }
    void setAlignment(int32_t alignment) { requestedAlignment_ = alignment; }
    size_t threadImageCount() const { return threadImages_.size(); }
    void failAt(const std::string& hook, int32_t index) {
        failures_.insert(hook + std::to_string(index));
    }
    void clearFailures() { failures_.clear(); }
    Calls take() { return std::exchange(calls_, {}); }

private:
    // Failures are keyed by hook name plus index, e.g. "load1"; a failing hook returns code index
    // + 10, so load 1 fails with code 11.
    ErrorValue record(const char* hook, int32_t f, int32_t n, int32_t a, int32_t b, int32_t i) {
        calls_.push_back({hook, f, n, a, b, i});
        EXPECT_EQ(std::this_thread::get_id(), caller_);
        if (failures_.count(hook + std::to_string(i)) != 0) {
            return ErrorValue(i + 10, "%s %d failed", hook, i);
        }
        return ErrorValue();
    }

    std::thread::id caller_ = std::this_thread::get_id();
    std::set<std::string> failures_;
    Calls calls_;
};

// Every stripe is prepared before the first one is processed.
Calls loadsThenProcesses(const std::vector<std::vector<int32_t>>& stripes) {
    Calls calls;
    for (const char* hook : {"load", "process"}) {
        for (size_t i = 0; i < stripes.size(); ++i) {
            const auto& s = stripes[i];
            calls.push_back({hook, s[0], s[1], s[2], s[3], static_cast<int32_t>(i)});
        }
    }
    return calls;
}

TEST(StripedOverlapParallelProcessorTest, StripesComeWithTheirOverlapAndEmptyOnesWithZeros) {
    HookRecorder small(5, 2, 1);
    ASSERT_FALSE(small.setNumThreads(3).isError());
    EXPECT_FALSE(small.run().isError());
    // 5 rows over 3 threads with overlap 2: stripe 1 gets 2 rows above but only the 1 row left
    // below, and stripe 2 gets none below.
    EXPECT_EQ(small.take(), loadsThenProcesses({{0, 2, 0, 2}, {2, 2, 2, 1}, {4, 1, 2, 0}}));
    // Not called by run; a derived class's own completion step.
    EXPECT_FALSE(small.storeThreadStripe(1).isError());
    EXPECT_EQ(small.take(), (Calls{{"store", 2, 2, 2, 1, 1}}));

    HookRecorder tiny(2, 1, 1);
    ASSERT_FALSE(tiny.setNumThreads(4).isError());
    EXPECT_FALSE(tiny.run().isError());
    // 2 rows over 4 threads: the two empty stripes are still loaded and processed, with all-zero
    // arguments.
    EXPECT_EQ(tiny.take(),
              loadsThenProcesses({{0, 1, 0, 1}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST(StripedOverlapParallelProcessorTest, OverlapAlignmentAndThreadChangesReshapeTheStripes) {
    HookRecorder recorder(8, 2, 1);
    ASSERT_FALSE(recorder.setNumThreads(3).isError());
    EXPECT_FALSE(recorder.run().isError());
    // One window image per thread.
    EXPECT_EQ(recorder.threadImageCount(), 3u);
    recorder.take();

    recorder.setOverlap(1);
    EXPECT_FALSE(recorder.run().isError());
    // Overlap 1 on 8 rows over 3 threads gives 3, 3, 2 with one overlap row at each inner edge.
    EXPECT_EQ(recorder.take(), loadsThenProcesses({{0, 3, 0, 1}, {3, 3, 1, 1}, {6, 2, 1, 0}}));

    recorder.setAlignment(4);
    EXPECT_FALSE(recorder.run().isError());
    // Alignment 4 makes the 8 rows two stripes of 4 and leaves the third empty.
    EXPECT_EQ(recorder.take(), loadsThenProcesses({{0, 4, 0, 1}, {4, 4, 1, 0}, {0, 0, 0, 0}}));

    ASSERT_FALSE(recorder.setNumThreads(5).isError());
    EXPECT_FALSE(recorder.run().isError());
    // The window list grows and shrinks to the thread count on the next run.
    EXPECT_EQ(recorder.threadImageCount(), 5u);
    ASSERT_FALSE(recorder.setNumThreads(2).isError());
    EXPECT_FALSE(recorder.run().isError());
    EXPECT_EQ(recorder.threadImageCount(), 2u);
}

TEST(StripedOverlapParallelProcessorTest, OneThreadLoadsAndProcessesTheWholeImageInTheCaller) {
    for (const char* model : {"pthread-pool", "native", "Boost"}) {
        HookRecorder recorder(6, 2, 2);
        ASSERT_FALSE(recorder.setThreadingModel(model).isError());
        ASSERT_FALSE(recorder.setNumThreads(1).isError());
        EXPECT_FALSE(recorder.run().isError());
        // With one thread, each of these models makes a single stripe of all 6 rows, with no
        // overlap, handled in the caller.
        EXPECT_EQ(recorder.take(), loadsThenProcesses({{0, 6, 0, 0}})) << model;
    }
}

TEST(StripedOverlapParallelProcessorTest, NoThreadCountFailsBeforeAnyHook) {
    HookRecorder recorder(6, 2, 1);
    // Without setNumThreads the count is 0, and run refuses before calling any hook.
    EXPECT_EQ(recorder.run().getMsg(), "Invalid number of threads 0");
    EXPECT_TRUE(recorder.take().empty());
}

// A stripe whose preparation failed would be computed from a stale window.
TEST(StripedOverlapParallelProcessorTest, FailedPreparationSkipsItsStripeAndIsReported) {
    HookRecorder recorder(9, 1, 1);
    ASSERT_FALSE(recorder.setNumThreads(3).isError());
    recorder.failAt("load", 1);
    recorder.failAt("process", 2);
    const ErrorValue result = recorder.run();
    // The process failure of stripe 2 heads the message and the load failure of stripe 1 follows,
    // while code 11 is the one load 1 returned.
    EXPECT_EQ(result.getMsg(), "process 2 failed\n  - load 1 failed");
    EXPECT_EQ(result.getErrorCode(), 11);
    Calls expected = loadsThenProcesses({{0, 3, 0, 1}, {3, 3, 1, 1}, {6, 3, 1, 0}});
    expected.erase(expected.begin() + 4);  // process 1
    EXPECT_EQ(recorder.take(), expected);

    // The next frame prepares every stripe again.
    recorder.clearFailures();
    // Failures set for one frame do not carry over: the next run makes all six calls again.
    EXPECT_FALSE(recorder.run().isError());
    EXPECT_EQ(recorder.take().size(), 6u);
}

}  // namespace
