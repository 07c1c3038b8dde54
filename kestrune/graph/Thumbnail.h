#pragma once

#include <cstdint>
#include <string>

#include "SarthIP/img.h"
#include "core/ErrorValue.h"

namespace Brovik {

// Scales the source so that its longer side becomes `size` samples (a smaller
// source is enlarged), keeping the aspect ratio; 3 colours stay 3, more give
// 4. Never throws: a failure is logged, answered and leaves the destination
// empty.
ErrorValue makeThumbnail(img<unsigned short>& destination, int32_t size,
                         const img<unsigned short>& source);

// The thumbnail of a frame: made at `size` and, when that worked, written at
// quality 100 as outputPath + "/thumbnail" + frame number + ".jpg". The answer
// is that of the last step taken. An empty output path is refused, so that no
// file lands at the root of the file system.
ErrorValue writeFrameThumbnail(const img<unsigned short>& source, int32_t size,
                               const std::string& outputPath, int32_t frameNumber);

}  // namespace Brovik
