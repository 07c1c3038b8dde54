/*
 * Creates GL pixel buffer objects sized to a texture, for reading its pixels (pack target) or
 * writing them (unpack target). create records the texture, mode and target in the storage, and
 * bind and unbind use the stored target and id. The storage deletes the buffer object when it is
 * destroyed.
 */
#include "framework/GpuPixelBuffer.h"

#include <GL/glew.h>

#include "framework/GpuTexture.h"

namespace vandor {

const char* pixelBufferModeName(int32_t mode) {
    // Any mode other than PixelBufferRead is named WRITE.
    return mode == PixelBufferRead ? "READ" : "WRITE";
}

PixelBufferStorage::~PixelBufferStorage() {
    if (bufferId == 0) {
        return;
    }
    // Only a buffer that reached the valid state is logged, but every generated buffer is deleted.
    if (valid) {
        std::printf("[vandor::Gpu] Destroying pixelbuffer %u.\n", bufferId);
    }
    glDeleteBuffersARB(1, &bufferId);
}

ErrorValue PixelBuffer::create(Texture* texture, int32_t mode) {
    PixelBufferStorage& s = state();
    return runSteps([&]() -> ErrorValue {
        if (texture == nullptr || !texture->isValid()) {
            return ErrorValue("Could not assign texture. The texture is invalid.");
        }
        s.valid = false;
        s.texture = texture;
        s.mode = mode;
        s.target = mode == PixelBufferRead ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER;
        scoped_bind bound(*texture);
        // An existing buffer id is reused, so a repeated create reallocates the same buffer for
        // the new texture and mode.
        if (s.bufferId == 0) {
            glGenBuffersARB(1, &s.bufferId);
        }
        if (s.bufferId == 0) {
            return ErrorValue("Could not generate buffer for %s.", pixelBufferModeName(mode));
        }
        glBindBufferARB(s.target, s.bufferId);
        // Allocates getByteSize bytes with no initial data: stream-read usage for reads and
        // stream-draw usage for writes.
        glBufferDataARB(s.target, static_cast<GLsizeiptrARB>(texture->getByteSize()), nullptr,
                        mode == PixelBufferRead ? GL_STREAM_READ : GL_STREAM_DRAW);
        glBindBufferARB(s.target, 0);
        // Any pending GL error fails the creation and leaves valid false.
        if (getGlError().isError()) {
            return ErrorValue("Could not create mapped buffer for %s.", pixelBufferModeName(mode));
        }
        s.valid = true;
        std::printf("Created %s pixelbuffer %u for texture %u\n", pixelBufferModeName(mode),
                    s.bufferId, texture->getId());
        return ErrorValue();
    });
}

ErrorValue PixelBuffer::bind(int32_t) {
    const PixelBufferStorage& s = state();
    return runSteps([&]() -> ErrorValue {
               glBindBufferARB(s.target, s.bufferId);
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error binding pixelbuffer.");
}

ErrorValue PixelBuffer::unbind(int32_t) {
    const PixelBufferStorage& s = state();
    return runSteps([&]() -> ErrorValue {
               glBindBufferARB(s.target, 0);
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error unbinding pixelbuffer.");
}

}  // namespace vandor
