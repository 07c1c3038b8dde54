/*
 * Copies a rendered 16-bit image into the caller's RGB record, directly when fewer than two
 * threads are set, else as row stripes through the striped processor's run.
 */
#include "api/OutputCopier.h"

#include "SarthIP/img.h"
#include "api/ErrorConversion.h"
#include "api/RgbImageCopy.h"

namespace ZariRarPrivate {

ZariRar::ErrorValue OutputCopier::copy(const Brovik::img<unsigned short>& image,
                                       ZariRar::RgbImageData& rgb) {
    const ZariRar::ErrorValue prepared = ZariRar::prepareImageCopy(image, rgb);
    if (prepared.isError()) {
        return prepared;
    }
    if (getNumThreads() < 2) {
        ZariRar::copyImageRows(image, rgb, 0, image.rows());
        return ZariRar::ErrorValue();
    }
    // The pointers are set only for the run; clearing them afterwards makes a later processStripe
    // call copy nothing.
    image_ = &image;
    rgb_ = &rgb;
    setNumRows(static_cast<uint32_t>(image.rows()));
    const ::ErrorValue ran = run();
    image_ = nullptr;
    rgb_ = nullptr;
    return toExported(ran);
}

::ErrorValue OutputCopier::processStripe(int32_t firstRow, int32_t rows) {
    if (image_ != nullptr && rgb_ != nullptr && rows > 0) {
        ZariRar::copyImageRows(*image_, *rgb_, firstRow, rows);
    }
    return ::ErrorValue();
}

}  // namespace ZariRarPrivate
