#pragma once

#include <string>

#include "OutputFolder.h"
#include "api/RgbImageData.h"

// The TIFF files kestrune_decode writes.
namespace KestruneDecode {

// A 16-bit RGB TIFF of the image as `name` in `folder`, written whole or not
// at all: it goes to a file of this writer's own in the folder, created
// exclusively, and is renamed to `name` only when complete (replacing what was
// there). Empty when written; else nothing is left and the text names the
// output's path and the system's reason, whole however long the path.
std::string writeTiff(const OutputFolder& folder, const std::string& name,
                      const ZariRar::RgbImageData& rgb);

}  // namespace KestruneDecode
