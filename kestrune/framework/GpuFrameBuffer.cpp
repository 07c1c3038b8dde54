/*
 * Wraps a GL framebuffer object whose id and attachment state live in a FrameBufferStorage. The
 * storage generates the object and reads the hardware attachment limit when built. setTextures
 * attaches textures as consecutive colour attachments and records their combined size. bind and
 * unbind bracket drawing into the framebuffer: bind pushes the attributes and both matrix stacks
 * that unbind pops, so each bind must be followed by one unbind. Every step runs inside runSteps,
 * and a failure comes back with a context message added.
 */
#include "framework/GpuFrameBuffer.h"

#include <GL/glew.h>

#include <algorithm>

#include "framework/GpuTexture.h"

namespace vandor {

namespace {

// Maps an incomplete-framebuffer status to a text; an unknown status gives nullptr, so the caller
// reports the raw code instead.
const char* incompleteText(GLenum status) {
    switch (status) {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
            return "Framebuffer incomplete attachment.";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
            return "Framebuffer incomplete missing attachment.";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
            return "Wrong dimensions. All dimensions must match.";
        case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
            return "Wrong formats. All formats must match.";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
            return "Framebuffer incomplete draw buffer.";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
            return "Framebuffer incomplete read buffer.";
        case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
            return "Framebuffer unsupported for this type of texture.";
        default:
            return nullptr;
    }
}

}  // namespace

// Needs a current GL context. If generation fails the id stays 0, which setTextures reports as an
// error and the destructor skips.
FrameBufferStorage::FrameBufferStorage() {
    glGenFramebuffersEXT(1, &frameBufferId);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &maximumAttachments);
}

FrameBufferStorage::~FrameBufferStorage() {
    if (frameBufferId != 0) {
        glDeleteFramebuffersEXT(1, &frameBufferId);
    }
}

FrameBuffer::FrameBuffer(GpuContext* context)
    : GpuProperty(context), vandorStorageProperty<FrameBufferStorage>(new FrameBufferStorage()) {}

ErrorValue FrameBuffer::setTextures(std::vector<Texture*> textures) {
    FrameBufferStorage& s = state();
    bool frameBufferBound = false;
    ErrorValue result = runSteps([&]() -> ErrorValue {
        // All list checks come before any state changes, so a rejected list leaves the previous
        // attachments and validity as they were.
        if (textures.empty()) {
            return ErrorValue("Could not assign empty texture list.");
        }
        // Example: with a hardware limit of 8 attachments, a list of 9 textures is refused.
        if (textures.size() > static_cast<size_t>(s.maximumAttachments)) {
            return ErrorValue(
                "Could not attach %zu textures to framebuffer. The hardware supports only %u "
                "attachments.",
                textures.size(), static_cast<unsigned>(s.maximumAttachments));
        }
        for (size_t i = 0; i < textures.size(); ++i) {
            if (textures[i] == nullptr || !textures[i]->isValid()) {
                return ErrorValue("Could not assign texture %u. The texture is invalid.",
                                  static_cast<unsigned>(i));
            }
        }
        // From here on the old attachments no longer count: any failure below leaves valid false,
        // so bind and unbind refuse the framebuffer.
        s.valid = false;
        s.attachments = static_cast<int32_t>(textures.size());
        s.width = 0;
        s.height = 0;
        if (s.frameBufferId == 0) {
            return ErrorValue("Could not generate framebuffer.");
        }
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, s.frameBufferId);
        // Remembered so that the default framebuffer is restored after runSteps, whether the steps
        // fail or succeed.
        frameBufferBound = true;
        std::string ids;
        for (size_t i = 0; i < textures.size(); ++i) {
            const Texture& texture = *textures[i];
            // Texture i goes to colour attachment i, which matches the draw-buffer order that bind
            // sets.
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT,
                                      GL_COLOR_ATTACHMENT0_EXT + static_cast<GLenum>(i),
                                      texture.getTarget(), texture.getId(), 0);
            // Completeness is checked after each attachment, so the first texture that breaks it
            // stops the loop with its status.
            const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
            if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
                if (const char* text = incompleteText(status)) {
                    return ErrorValue("%s", text);
                }
                return ErrorValue("Error creating framebuffer. Unknown error %d.",
                                  static_cast<int>(status));
            }
            // Example: textures of 640 x 480 and 800 x 300 give 800 x 480, the size that bind uses
            // for the viewport.
            s.width = std::max(s.width, texture.getWidth());
            s.height = std::max(s.height, texture.getHeight());
            ids += (i == 0 ? "" : ", ") + std::to_string(texture.getId());
        }
        checkGlError();
        s.valid = true;
        std::printf("[vandor::FrameBuffer] Created framebuffer %u for %d texture(s) %s\n",
                    s.frameBufferId, s.attachments, ids.c_str());
        return ErrorValue();
    });
    // Unbinding here rather than inside the steps restores binding 0 even when a step returned
    // early.
    if (frameBufferBound) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    return result.addMessage("Error creating framebuffer.");
}

ErrorValue FrameBuffer::bind(int32_t) {
    const FrameBufferStorage& s = state();
    return runSteps([&]() -> ErrorValue {
               // Also refuses a framebuffer whose setTextures never ran or failed partway.
               if (!s.valid || s.attachments < 1) {
                   return ErrorValue("Frame buffer is invalid.");
               }
               // unbind's glPopAttrib restores this, so the caller's scissor, colour, viewport and
               // stencil settings survive the pass.
               glPushAttrib(GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT |
                            GL_STENCIL_BUFFER_BIT);
               glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, s.frameBufferId);
               glViewport(0, 0, s.width, s.height);
               glMatrixMode(GL_PROJECTION);
               glPushMatrix();
               glLoadIdentity();
               // Maps pixel coordinates directly with y = 0 at the top: bottom is the height and
               // top is 0.
               glOrtho(0.0, s.width, s.height, 0.0, -1.0, 1.0);
               glMatrixMode(GL_MODELVIEW);
               glPushMatrix();
               glLoadIdentity();
               glDisable(GL_SCISSOR_TEST);
               // glDrawBuffers targets every attachment at once; the list is capped at 16 to fit
               // the array.
               GLenum buffers[16];
               const int32_t count = std::min<int32_t>(s.attachments, 16);
               for (int32_t i = 0; i < count; ++i) {
                   buffers[i] = GL_COLOR_ATTACHMENT0_EXT + static_cast<GLenum>(i);
               }
               glDrawBuffers(count, buffers);
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error binding framebuffer.");
}

ErrorValue FrameBuffer::unbind(int32_t) {
    const FrameBufferStorage& s = state();
    // Undoes bind in reverse order: matrices first, then the framebuffer binding, then the
    // attributes. glFinish waits until the drawing has completed.
    return runSteps([&]() -> ErrorValue {
               // Returns before any pop when the framebuffer is invalid; bind refuses the same
               // case, so the pushes and pops stay balanced.
               if (!s.valid || s.attachments < 1) {
                   return ErrorValue("Framebuffer is invalid.");
               }
               glMatrixMode(GL_PROJECTION);
               glPopMatrix();
               glMatrixMode(GL_MODELVIEW);
               glPopMatrix();
               glFinish();
               glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
               glPopAttrib();
               checkGlError();
               return ErrorValue();
           })
        .addMessage("Error unbinding framebuffer.");
}

}  // namespace vandor
