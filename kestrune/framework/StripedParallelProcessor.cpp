#include "framework/StripedParallelProcessor.h"

ErrorValue StripedParallelProcessor::run() {
    if (getNumThreads() < 1) {
        return ErrorValue("Invalid number of threads %d", getNumThreads());
    }
    updateStripes();
    return GenericParallelProcessor::run();
}

ErrorValue StripedParallelProcessor::runThread(int32_t threadIndex) {
    if (threadIndex < 0 || static_cast<size_t>(threadIndex) >= layout_.stripes.size()) {
        return ErrorValue("internal error: no stripe for thread %d", threadIndex);
    }
    const Stripe& stripe = layout_.stripes[static_cast<size_t>(threadIndex)];
    return processStripe(stripe.firstRow, stripe.rows);
}

void StripedParallelProcessor::updateStripes() {
    const int32_t rows = stripeRowCount(requestedRows_);
    if (layout_.rows == rows && layout_.threads == getNumThreads()) {
        return;
    }
    layout_.rows = rows;
    layout_.threads = getNumThreads();
    layout_.overlap = 0;
    layout_.alignment = requestedAlignment_;
    computeStripes(layout_);
}
