#pragma once

#include <string>

#include "api/RgbImageData.h"
#include "api/ZariRarErrorValue.h"

// The TIFF files kestrune_decode writes.
namespace KestruneDecode {

// A 16-bit RGB TIFF of the image at `path`, written whole or not at all: it
// goes to a file of this writer's own in the same folder, created exclusively,
// and is renamed to `path` only when complete (replacing what was there). On
// failure nothing is left and the message names `path` and the system's reason.
ZariRar::ErrorValue writeTiff(const std::string& path, const ZariRar::RgbImageData& rgb);

}  // namespace KestruneDecode
