#pragma once

#include "api/RgbImageData.h"
#include "framework/StripedParallelProcessor.h"

namespace Brovik {
template <typename T>
class img;
}

namespace ZariRarPrivate {

// Copies the render target's image into the caller's record in stripes of
// rows, one per thread, with the checks and the sizing of copyImageData.
class OutputCopier : public StripedParallelProcessor {
public:
    OutputCopier() { setStripesPerThread(kBalancedStripesPerThread); }
    ZariRar::ErrorValue copy(const Brovik::img<unsigned short>& image, ZariRar::RgbImageData& rgb);
    ::ErrorValue processStripe(int32_t firstRow, int32_t rows) override;

private:
    const Brovik::img<unsigned short>* image_ = nullptr;
    ZariRar::RgbImageData* rgb_ = nullptr;
};

}  // namespace ZariRarPrivate
