#pragma once

#include <cstdint>

#include "core/ErrorValue.h"

namespace vandor {

class Texture;

// Maps a texture's content into host memory through its pixel buffers: mode
// PixelBufferRead reads it back, PixelBufferWrite writes it. The host rows are
// tightly packed in the texture's external format. Every successful map is
// followed by unmapMemory with the same mode; a failed map leaves no GL state
// behind.
ErrorValue mapMemory(Texture& texture, void** pixels, int32_t mode);
ErrorValue unmapMemory(Texture& texture, int32_t mode);

}  // namespace vandor
