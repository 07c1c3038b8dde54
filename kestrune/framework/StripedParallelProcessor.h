#pragma once

#include <cstdint>

#include "framework/ParallelProcessor.h"
#include "framework/StripeSplit.h"

// Cuts the rows of an image into one horizontal stripe per thread; each thread
// processes its stripe.
class StripedParallelProcessor : public GenericParallelProcessor {
public:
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

protected:
    StripeLayout layout_;
    uint32_t requestedRows_ = 0;
    int32_t requestedAlignment_ = 1;
};
