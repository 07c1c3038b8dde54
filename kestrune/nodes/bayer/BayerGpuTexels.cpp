/*
 * Creates the 2x2 float texture that holds one Bayer cell, stopping at the first format or
 * creation step that fails.
 */
#include "nodes/bayer/BayerGpuTexels.h"

#include <GL/glew.h>

#include "framework/GpuTexture.h"

ErrorValue createTexelTexture(vandor::Texture& texture) {
    vandorTextureInternalFormat internalFormat;
    vandorTextureExternalFormat externalFormat;
    ErrorValue result = internalFormat.choose(4, 32);
    // Each step runs only if the one before succeeded, so the returned error is the first failure.
    if (!result.isError()) {
        result = externalFormat.choose(4, 32);
    }
    if (!result.isError()) {
        result = texture.create(2, 2, internalFormat, externalFormat, GL_TEXTURE_2D, GL_NEAREST,
                                GL_NEAREST, GL_REPEAT, GL_REPEAT);
    }
    return result;
}
