/*
 * Draws one quad covering the whole target texture with a shader, writing into the target's
 * framebuffer. scoped_bind objects hold the target, program and input bindings for the duration of
 * the draw. Input i is bound on unit i.
 */
#include "framework/GpuPass.h"

#include <GL/glew.h>

#include <memory>

#include "framework/GpuShader.h"
#include "framework/GpuTexture.h"

namespace vandor {

void drawPass(Shader& shader, const std::vector<Texture*>& inputs, Texture& target) {
    scoped_bind targetBound(target.getFrameBuffer());
    scoped_bind programBound(shader);
    std::vector<std::unique_ptr<scoped_bind>> inputsBound;
    for (size_t unit = 0; unit < inputs.size(); ++unit) {
        inputsBound.push_back(
            std::make_unique<scoped_bind>(*inputs[unit], static_cast<int32_t>(unit)));
    }
    // A shader without the sampler has no location for it, and setting it does nothing.
    shader.setUniform(kImageSampler, 0);
    const float w = float(target.getWidth());
    const float h = float(target.getHeight());
    // Rectangle textures are addressed in texels and other targets from 0 to 1, so the far corner
    // coordinate is the size or 1. Example: a 640 x 480 rectangle target gives (640, 480).
    const float sMax = target.getTarget() == GL_TEXTURE_RECTANGLE_ARB ? w : 1.0f;
    const float tMax = target.getTarget() == GL_TEXTURE_RECTANGLE_ARB ? h : 1.0f;
    glBegin(GL_QUADS);
    // Vertex y = 0 is the top under the framebuffer's projection and gets t at its maximum, so the
    // top row of the target receives the top end of the t range.
    glTexCoord2f(sMax, tMax);
    glVertex2f(w, 0.0f);
    glTexCoord2f(0.0f, tMax);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, h);
    glTexCoord2f(sMax, 0.0f);
    glVertex2f(w, h);
    glEnd();
    checkGlError();
}

}  // namespace vandor
