#pragma once

#include <mutex>

#include "SarthIP/img.h"
#include "core/ErrorValue.h"

namespace vandor {

class GpuContext;
class Texture;

using TransferImage = Brovik::img<unsigned short>;

// The one lock of the process under which images move between memory and
// textures, whichever graph moves them.
std::mutex& transferLock();

// The planes a texture gets for an image of that many channels: 1 and 2 stay,
// anything else becomes 4 (RGB plus an opaque fourth component).
int32_t texturePlanesFor(int32_t channels);

// Makes `texture` able to hold `image`: kept when it already has the image's
// size and planes, else replaced by a new 16-bit rectangle texture of
// `context` (a consumer holding the old one keeps it whole).
ErrorValue prepareTextureFor(Texture& texture, GpuContext* context, const TransferImage& image);

// Copies the image into a texture of its size: 1 plane as it is, 3 planes
// interleaved, 4 planes interleaved with 65535 as the fourth component.
ErrorValue uploadImage(const TransferImage& image, Texture& texture);
// Copies a texture into an image of its size: 1 plane into 1 channel, 4
// planes into 1 channel (the first) or 3 channels (the fourth is dropped).
ErrorValue downloadImage(Texture& texture, TransferImage& image);

}  // namespace vandor
