#pragma once

#include <cstdint>
#include <vector>

#include "SarthIP/img.h"
#include "framework/ParallelProcessor.h"
#include "framework/StripeSplit.h"

// Stripes of an image's rows, each with the rows above and below it that a
// neighbourhood filter needs, and one working image per thread. The stripe
// hooks take (first row, rows, overlap before, overlap after, thread index).
class StripedOverlapParallelProcessor : public GenericParallelProcessor {
public:
    ~StripedOverlapParallelProcessor() override;

    // Prepares every stripe in the calling thread, one after the other, before
    // any stripe is processed; a stripe whose preparation failed is not
    // processed and its failure joins the run's result.
    ErrorValue run() override;
    ErrorValue runThread(int32_t threadIndex) override;

    // Runs on the worker threads; may use thread image `threadIndex` and read
    // any rows of the shared input, and writes only what belongs to its stripe.
    virtual ErrorValue processStripe(int32_t firstRow, int32_t rows, int32_t overlapBefore,
                                     int32_t overlapAfter, int32_t threadIndex) = 0;
    // Runs in the calling thread, so it may allocate and fill thread images.
    virtual ErrorValue loadStripe(int32_t firstRow, int32_t rows, int32_t overlapBefore,
                                  int32_t overlapAfter, int32_t threadIndex) = 0;
    // A completion step that derived classes call when they need one.
    virtual ErrorValue storeStripe(int32_t firstRow, int32_t rows, int32_t overlapBefore,
                                   int32_t overlapAfter, int32_t threadIndex) = 0;
    virtual ErrorValue loadThreadStripe(int32_t threadIndex);
    virtual ErrorValue storeThreadStripe(int32_t threadIndex);
    // The layout follows the requested rows, overlap and alignment and the
    // thread count; the thread images follow the thread count.
    virtual void updateStripes();

protected:
    StripeLayout layout_;
    uint32_t requestedRows_ = 0;
    int32_t requestedOverlap_ = 0;
    int32_t requestedAlignment_ = 1;
    std::vector<Brovik::img<unsigned short>> threadImages_;

private:
    using StripeHook = ErrorValue (StripedOverlapParallelProcessor::*)(int32_t, int32_t, int32_t,
                                                                       int32_t, int32_t);
    const Stripe* stripeOf(int32_t threadIndex) const;
    // The hook with the four numbers of the index's stripe and the index.
    ErrorValue callHook(StripeHook hook, int32_t threadIndex);

    std::vector<ErrorValue> loadResults_;
};
