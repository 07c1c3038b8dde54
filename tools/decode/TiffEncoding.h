#pragma once

#include "api/RgbImageData.h"

namespace KestruneDecode {

// What writeTiffStream answers when libtiff failed without a system error.
constexpr int kTiffLibraryFailed = -1;

// The image as a 16-bit RGB TIFF, uncompressed, one strip of about 8 KiB
// after another, written to `fd` from its start: 0, the errno of the first
// system failure, or kTiffLibraryFailed. libtiff lays the file out while the
// samples are only counted; then the file is written in offset order, with no
// hole and no seek, in writes of about a MiB of rows each, with no more than
// that held beside the image.
int writeTiffStream(int fd, const ZariRar::RgbImageData& rgb);

}  // namespace KestruneDecode
