/*
 * Gives each stripe one processStripe call. run() refreshes the layout and resets the shared
 * stripe counter, and the base run then calls runThread per index through forEachStripe.
 * stripeCount sets the stripes per layout: the thread count, multiplied by stripesPerThread_ above
 * one thread and capped at kMaxThreads.
 */
#include "framework/StripedParallelProcessor.h"

ErrorValue StripedParallelProcessor::run() {
    if (getNumThreads() < 1) {
        return ErrorValue("Invalid number of threads %d", getNumThreads());
    }
    updateStripes();
    // Reset before any worker starts, so each run hands out stripes from index 0.
    nextStripe_.store(0, std::memory_order_relaxed);
    return GenericParallelProcessor::run();
}

ErrorValue StripedParallelProcessor::runThread(int32_t threadIndex) {
    return forEachStripe(threadIndex, [this](const Stripe& stripe) {
        return processStripe(stripe.firstRow, stripe.rows);
    });
}

int32_t StripedParallelProcessor::stripeCount(int32_t threads) const {
    if (threads <= 1) {
        return threads;
    }
    // For example, 8 threads at 12 per thread give 96 stripes unless kMaxThreads is lower. The
    // product is taken in 64 bits so it cannot overflow.
    const int64_t count = int64_t(threads) * stripesPerThread_;
    return static_cast<int32_t>(std::min<int64_t>(count, kMaxThreads));
}

void StripedParallelProcessor::updateStripes() {
    const int32_t rows = stripeRowCount(requestedRows_);
    const int32_t stripes = stripeCount(getNumThreads());
    // The alignment is not compared here.
    if (layout_.rows == rows && layout_.threads == stripes) {
        return;
    }
    layout_.rows = rows;
    layout_.threads = stripes;
    layout_.overlap = 0;
    layout_.alignment = requestedAlignment_;
    computeStripes(layout_);
}
