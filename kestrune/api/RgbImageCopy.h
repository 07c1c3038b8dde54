#pragma once

#include "api/RgbImageData.h"

namespace Brovik {
template <typename T>
class img;
}

namespace ZariRar {

// Fills the record from an image of 16-bit planes: planar memory of the image's
// size when the record is empty, else the record's own layout.
ErrorValue copyImageData(const Brovik::img<unsigned short>& image, RgbImageData& rgb);
// copyImageData in two steps, so that stripes of rows can be copied side by
// side: the checks and the sizing of an empty record, then the copy of rows
// [firstRow, firstRow + rows) into a record that passed them.
ErrorValue prepareImageCopy(const Brovik::img<unsigned short>& image, RgbImageData& rgb);
void copyImageRows(const Brovik::img<unsigned short>& image, RgbImageData& rgb, int firstRow,
                   int rows);

}  // namespace ZariRar
