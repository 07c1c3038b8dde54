#include "framework/GpuLut1D.h"

#include <GL/glew.h>

ErrorValue vandor1DLUT::createLut() {
    return createWithPlanes(256, 256, 1, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_NEAREST,
                            GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
        .addMessage("Error creating 1d lut.");
}

std::string vandor1DLUT::glslLookup(const std::string& x, const std::string& destination) const {
    return destination + " = texture2DRect(" + getUniformName() + ", vec2(floor(fract(" + x +
           ") * 256.0) + 0.5, floor(" + x + ") + 0.5)).r;";
}
