/*
 * GPU side of handing out a meta graph's render targets: it waits for the GL queue to drain and
 * copies a texture into a CPU image.
 */
#include "graph/MetaGraphOutput.h"

#include <GL/glew.h>

#include <algorithm>

#include "framework/GpuImageTransfer.h"
#include "framework/GpuTexture.h"

void finishGpuFrame(vandor::GpuContext* context) {
    if (context != nullptr) {
        // glFinish waits on the GL context that is current on this thread; the pointer only
        // decides whether to wait at all.
        glFinish();
    }
}

ErrorValue downloadTargetTexture(NodePortOutTexture& port, const Brovik::ImgAlignment& alignment,
                                 const Oxel::Memory::MemAllocator& allocator,
                                 Brovik::img<unsigned short>& image) {
    vandor::Texture& texture = port.texture;
    ErrorValue result = vandor::runSteps([&]() -> ErrorValue {
        // Planes are capped at 3, so a four-plane texture gives a three-colour image. Height is
        // passed before width.
        Brovik::img<unsigned short> read(std::min(texture.getPlanes(), 3), texture.getHeight(),
                                         texture.getWidth(), alignment, allocator);
        vandor::throwIfError(vandor::downloadImage(texture, read));
        // The caller's image is assigned only after downloadImage has returned and its result has
        // passed throwIfError.
        image = read;
        return ErrorValue();
    });
    return result.addMessage("Error in transition from GPU to CPU");
}
