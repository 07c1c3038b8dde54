/*
 * Runs a striped neighbourhood filter in two phases. run() brings the layout and the thread images
 * up to date, then calls loadThreadStripe for every index in the calling thread and keeps each
 * result before the base run starts the workers. Each worker's runThread returns the kept load
 * failure for its index, or else calls processStripe. All three hooks go through callHook, which
 * finds the stripe by thread index in layout_ and passes its four numbers. updateStripes
 * recomputes the stripes only when the rows, thread count, overlap or alignment changed.
 */
#include "framework/StripedOverlapParallelProcessor.h"

StripedOverlapParallelProcessor::~StripedOverlapParallelProcessor() = default;

// A count below 1 ends the run before the layout or the load results are touched.
ErrorValue StripedOverlapParallelProcessor::run() {
    const int32_t threads = getNumThreads();
    if (threads < 1) {
        return ErrorValue("Invalid number of threads %d", threads);
    }
    // Must come before loading, since stripeOf indexes layout_.stripes by thread index and the
    // layout has to match the current thread count.
    updateStripes();
    // One result per index, overwritten on every run, so a load failure from an earlier run does
    // not carry over.
    loadResults_.resize(static_cast<size_t>(threads));
    for (int32_t i = 0; i < threads; ++i) {
        loadResults_[static_cast<size_t>(i)] = loadThreadStripe(i);
    }
    // From here the workers only read loadResults_, which no longer changes during the run.
    return GenericParallelProcessor::run();
}

// Returns null for a negative index or one past the layout's stripes.
const Stripe* StripedOverlapParallelProcessor::stripeOf(int32_t threadIndex) const {
    if (threadIndex < 0 || static_cast<size_t>(threadIndex) >= layout_.stripes.size()) {
        return nullptr;
    }
    return &layout_.stripes[static_cast<size_t>(threadIndex)];
}

ErrorValue StripedOverlapParallelProcessor::callHook(StripeHook hook, int32_t threadIndex) {
    const Stripe* stripe = stripeOf(threadIndex);
    if (stripe == nullptr) {
        return ErrorValue("internal error: no stripe for thread %d", threadIndex);
    }
    // A pointer to a virtual member still dispatches virtually, so the derived class's override of
    // the hook runs.
    return (this->*hook)(stripe->firstRow, stripe->rows, stripe->overlapBefore,
                         stripe->overlapAfter, threadIndex);
}

ErrorValue StripedOverlapParallelProcessor::runThread(int32_t threadIndex) {
    // An unprepared stripe would be computed from a stale or missing window.
    if (threadIndex >= 0 && static_cast<size_t>(threadIndex) < loadResults_.size() &&
        loadResults_[static_cast<size_t>(threadIndex)].isError()) {
        return loadResults_[static_cast<size_t>(threadIndex)];
    }
    return callHook(&StripedOverlapParallelProcessor::processStripe, threadIndex);
}

ErrorValue StripedOverlapParallelProcessor::loadThreadStripe(int32_t threadIndex) {
    return callHook(&StripedOverlapParallelProcessor::loadStripe, threadIndex);
}

ErrorValue StripedOverlapParallelProcessor::storeThreadStripe(int32_t threadIndex) {
    return callHook(&StripedOverlapParallelProcessor::storeStripe, threadIndex);
}

// Example: a second run with the same rows, threads, overlap and alignment skips computeStripes
// and keeps the stripes as they are.
void StripedOverlapParallelProcessor::updateStripes() {
    const int32_t rows = stripeRowCount(requestedRows_);
    const int32_t threads = getNumThreads();
    if (layout_.rows != rows || layout_.threads != threads ||
        layout_.overlap != requestedOverlap_ || layout_.alignment != requestedAlignment_) {
        layout_.rows = rows;
        layout_.threads = threads;
        layout_.overlap = requestedOverlap_;
        layout_.alignment = requestedAlignment_;
        computeStripes(layout_);
    }
    // Resizes only on a change of count, so the images of the remaining indices keep their
    // contents.
    if (threadImages_.size() != static_cast<size_t>(threads)) {
        threadImages_.resize(static_cast<size_t>(threads));
    }
}
