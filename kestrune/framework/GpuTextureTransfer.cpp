/*
 * Moves a texture's content between GL and host memory through pixel buffer objects. For reading,
 * mapMemory pushes the pixel state, sets tightly packed rows, copies the texture through its frame
 * buffer into the pack buffer and maps that buffer. For writing, it binds the texture and an
 * unpack buffer and maps the buffer. unmapMemory hands over to releaseMapping, which unmaps,
 * copies a write into the texture and pops the pushed state, so the two calls must pair with the
 * same mode.
 */
#include "framework/GpuTextureTransfer.h"

#include <GL/glew.h>

#include "framework/GpuTexture.h"

namespace vandor {

namespace {

// Copies the bound unpack buffer into all of level 0 of the texture bound to the active unit; the
// null pointer is an offset of zero into that buffer. A 3-D texture is taken as a cube with width
// pixels on each side.
void replaceContentFromBoundBuffer(const Texture& texture) {
    const vandorTextureExternalFormat& external = texture.getExternalFormat();
    if (texture.getTarget() == GL_TEXTURE_3D) {
        glTexSubImage3D(texture.getTarget(), 0, 0, 0, 0, texture.getWidth(), texture.getWidth(),
                        texture.getWidth(), external.format, external.type, nullptr);
    } else {
        glTexSubImage2D(texture.getTarget(), 0, 0, 0, texture.getWidth(), texture.getHeight(),
                        external.format, external.type, nullptr);
    }
}

// Undoes the state one mapping holds: the buffer binding, the frame buffer
// (read) or texture binding (write), the pixel store and the attributes.
// Only a committed write mapping replaces the texture's content.
ErrorValue releaseMapping(Texture& texture, int32_t mode, bool unmapBuffer, bool commit) {
    ErrorValue result;
    if (mode == PixelBufferRead) {
        if (unmapBuffer) {
            glUnmapBufferARB(GL_PIXEL_PACK_BUFFER);
        }
        glBindBufferARB(GL_PIXEL_PACK_BUFFER, 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    } else {
        if (unmapBuffer) {
            glUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER);
        }
        // GL may not read from a buffer while it is mapped, so the copy comes after the unmap.
        if (commit) {
            replaceContentFromBoundBuffer(texture);
        }
        glBindBufferARB(GL_PIXEL_UNPACK_BUFFER, 0);
        result = texture.unbindFromUnit();
    }
    // Waits for the copy or read-back to finish so that a GL error from it shows up here; an
    // unbind failure is kept in preference to the GL error.
    glFinish();
    if (!result.isError()) {
        result = getGlError();
    }
    // Pops in reverse order of the pushes in mapMemory.
    glPopClientAttrib();
    glPopAttrib();
    return result;
}

}  // namespace

ErrorValue mapMemory(Texture& texture, void** pixels, int32_t mode) {
    bool pushed = false;
    bool textureBound = false;
    void* mapped = nullptr;
    *pixels = nullptr;
    ErrorValue result = runSteps([&]() -> ErrorValue {
        // Made before anything is pushed, so that a failure to make them
        // leaves no state behind.
        FrameBuffer* frameBuffer = mode == PixelBufferRead ? &texture.getFrameBuffer() : nullptr;
        PixelBuffer& buffer =
            mode == PixelBufferRead ? texture.getReadPixelBuffer() : texture.getWritePixelBuffer();
        const GLsizeiptrARB size = static_cast<GLsizeiptrARB>(texture.getByteSize());
        const vandorTextureExternalFormat& external = texture.getExternalFormat();

        glPushAttrib(GL_PIXEL_MODE_BIT);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        pushed = true;
        // Rows are tightly packed: with the default alignment of 4, a row of 3 pixels at 3 bytes
        // each would be padded from 9 to 12 bytes and would no longer match getByteSize.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (mode == PixelBufferRead) {
            // The frame buffer object only, without the viewport and the
            // matrices a draw binding pushes: nothing here would pop them.
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer->state().frameBufferId);
            glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
            glBindBufferARB(GL_PIXEL_PACK_BUFFER, buffer.state().bufferId);
            // Allocates the full byte size anew on each map, with no initial data; glReadPixels
            // then fills it on the GPU side.
            glBufferDataARB(GL_PIXEL_PACK_BUFFER, size, nullptr, GL_STREAM_READ);
            glReadPixels(0, 0, texture.getWidth(), texture.getHeight(), external.format,
                         external.type, nullptr);
            checkGlError();
            mapped = glMapBufferARB(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
        } else {
            throwIfError(texture.bindToUnit(0));
            textureBound = true;
            glBindBufferARB(GL_PIXEL_UNPACK_BUFFER, buffer.state().bufferId);
            glBufferDataARB(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_STREAM_DRAW);
            mapped = glMapBufferARB(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
        }
        if (mapped == nullptr) {
            return ErrorValue("Mapping returned null pointer.");
        }
        checkGlError();
        *pixels = mapped;
        return ErrorValue();
    });
    // Undoes only what was set up. Once the frame buffer is bound (read) or the texture is bound
    // (write), releaseMapping also unbinds them, unmapping only if mapping succeeded. A write that
    // failed before binding only pops the attributes.
    if (result.isError() && pushed) {
        if (mode == PixelBufferRead || textureBound) {
            (void)releaseMapping(texture, mode, mapped != nullptr, false);
        } else {
            glPopClientAttrib();
            glPopAttrib();
        }
    }
    return result.addMessage("Error mapping memory for %s.", pixelBufferModeName(mode));
}

ErrorValue unmapMemory(Texture& texture, int32_t mode) {
    return releaseMapping(texture, mode, true, true)
        .addMessage("Error unmapping memory for %s.", pixelBufferModeName(mode));
}

}  // namespace vandor
