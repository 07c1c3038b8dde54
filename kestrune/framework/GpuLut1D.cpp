#include "framework/GpuLut1D.h"

#include <GL/glew.h>

ErrorValue vandor1DLUT::createLut() {
    return createWithPlanes(256, 256, 1, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_NEAREST,
                            GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
        .addMessage("Error creating 1d lut.");
}

std::string vandor1DLUT::glslLookup(const std::string& x, const std::string& destination) const {
    // The nearest entry, not the truncated one: a code c reaches the shader as
    // c / 65535 in float, and c * 65535 / 256 * 256 may fall just below c.
    // The index is a whole float, so the row and column below are exact.
    const std::string index = "floor(" + x + " * 256.0 + 0.5)";
    return destination + " = texture2DRect(" + getUniformName() + ", vec2(mod(" + index +
           ", 256.0) + 0.5, floor(" + index + " / 256.0) + 0.5)).r;";
}
