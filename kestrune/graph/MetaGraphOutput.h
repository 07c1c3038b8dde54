#pragma once

#include "SarthIP/img.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"
#include "framework/NodePortTexture.h"

namespace vandor {
class GpuContext;
}  // namespace vandor

// The GPU half of handing on a meta graph's render targets after a frame.

// Waits until the GL context has run every queued pass, so that what is read
// back is the frame's result; nothing without a context.
void finishGpuFrame(vandor::GpuContext* context);

// The texture of a GPU render target as an image of min(planes, 3) colours in
// the given layout, with the port's metadata travelling separately; "Error in
// transition from GPU to CPU" in front of a failure.
ErrorValue downloadTargetTexture(NodePortOutTexture& port, const Brovik::ImgAlignment& alignment,
                                 const Oxel::Memory::MemAllocator& allocator,
                                 Brovik::img<unsigned short>& image);
