#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "framework/ParallelProcessor.h"
#include "framework/StripeSplit.h"

// Cuts the rows of an image into one horizontal stripe per thread; each thread
// processes its stripe. With more stripes per thread (setStripesPerThread),
// the threads of a run take the stripes in turn until none is left, so that a
// thread held up, by slower rows or by the machine's other work, holds up no
// more than its last stripe; processors whose stripes are independent choose
// this.
class StripedParallelProcessor : public GenericParallelProcessor {
public:
    // Stripes per thread for work that costs about the same per row. Fine
    // enough that the threads running from the start absorb the share of a
    // worker that wakes late, so a light pass is not held up by one wake-up.
    static constexpr int32_t kBalancedStripesPerThread = 12;

    ErrorValue run() override;
    ErrorValue runThread(int32_t threadIndex) override;
    // Rows [firstRow, firstRow + rows) of the derived class's image; an empty
    // stripe is (0, 0).
    virtual ErrorValue processStripe(int32_t firstRow, int32_t rows) = 0;
    // The layout follows the requested rows and the thread count; a change of
    // the requested alignment alone keeps the stripes.
    virtual void updateStripes();

    // Takes effect at the next run.
    void setNumRows(uint32_t rows) { requestedRows_ = rows; }
    // Stripes per thread when a run has more than one thread; 1 (the start)
    // gives each thread its own stripe. Takes effect at the next run.
    void setStripesPerThread(int32_t count) { stripesPerThread_ = std::max(count, 1); }

protected:
    // Runs work(stripe) on the stripes of thread index i: its own one, or
    // those it takes in turn; the first failure is the result, and a thread
    // that failed takes no further stripe.
    template <class Work>
    ErrorValue forEachStripe(int32_t threadIndex, Work&& work);

    StripeLayout layout_;
    uint32_t requestedRows_ = 0;
    int32_t requestedAlignment_ = 1;

private:
    // The stripes in the layout for `threads` threads.
    int32_t stripeCount(int32_t threads) const;

    int32_t stripesPerThread_ = 1;
    std::atomic<size_t> nextStripe_{0};
};

template <class Work>
ErrorValue StripedParallelProcessor::forEachStripe(int32_t threadIndex, Work&& work) {
    if (threadIndex < 0 || static_cast<size_t>(threadIndex) >= layout_.stripes.size()) {
        return ErrorValue("internal error: no stripe for thread %d", threadIndex);
    }
    if (layout_.threads == getNumThreads()) {
        return work(layout_.stripes[static_cast<size_t>(threadIndex)]);
    }
    for (;;) {
        const size_t next = nextStripe_.fetch_add(1, std::memory_order_relaxed);
        if (next >= layout_.stripes.size()) {
            return ErrorValue();
        }
        const Stripe& stripe = layout_.stripes[next];
        if (stripe.rows <= 0) {
            continue;
        }
        ErrorValue result = work(stripe);
        if (result.isError()) {
            return result;
        }
    }
}
