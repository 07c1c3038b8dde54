#pragma once

#include <functional>
#include <string>

#include "OutputFolder.h"
#include "api/RgbImageData.h"

// The TIFF files kestrune_decode writes.
namespace KestruneDecode {

// Asked once the output is complete, just before it replaces what is at its
// name: empty to go on, else why it may not.
using ReplaceCheck = std::function<std::string()>;

// A 16-bit RGB TIFF of the image as `name` in `folder`, written whole or not
// at all: it goes to a file of this writer's own in the folder, created
// exclusively, and is renamed to `name` only when complete (replacing what was
// there). Empty when written, and `written` (when given) holds the output's
// identity; else nothing is left and the text names the output's path and the
// system's reason, whole however long the path, or is the refusal of `check`.
std::string writeTiff(const OutputFolder& folder, const std::string& name,
                      const ZariRar::RgbImageData& rgb, const ReplaceCheck& check = ReplaceCheck(),
                      FileIdentity* written = nullptr);

}  // namespace KestruneDecode
