#pragma once

#include <cstdint>

#include "SarthIP/img.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"

// Window operations of the downscale node. (x, y) is the window's top-left
// sample in the source, (w, h) its size; the window may reach past the source.

// Copies the window into `destination`, which must already have w columns, h
// rows and the source's plane count; samples outside the source become 0.
ErrorValue cropCopy(const Brovik::img<unsigned short>& source,
                    Brovik::img<unsigned short>& destination, int32_t x, int32_t y, int32_t w,
                    int32_t h);

// Replaces `image` by its window, allocated with `allocator`; on failure the
// image stays as it was.
ErrorValue cropImage(Brovik::img<unsigned short>& image, int32_t x, int32_t y, int32_t w, int32_t h,
                     const Oxel::Memory::MemAllocator& allocator);

// Sets every sample outside the window to 0.
void blankOutside(Brovik::img<unsigned short>& image, int32_t x, int32_t y, int32_t w, int32_t h);
