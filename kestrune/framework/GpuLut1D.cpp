#include "framework/GpuLut1D.h"

#include <GL/glew.h>

#include "Shaders/TableLookupFrag.h"
#include "framework/GpuShaderText.h"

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

std::string tableLookupProgram(const std::array<const vandor1DLUT*, 3>& tables, bool clampsIndex) {
    std::string samplers = "uniform sampler2DRect " + tables[0]->getUniformName() + ";";
    if (tables[1] != tables[0]) {
        samplers += "\nuniform sampler2DRect " + tables[1]->getUniformName() + ";";
        samplers += "\nuniform sampler2DRect " + tables[2]->getUniformName() + ";";
    }
    const std::string lookups = tables[0]->glslLookup("v1DLookup.r", "vColor.r") + "\n" +
                                tables[1]->glslLookup("v1DLookup.g", "vColor.g") + "\n" +
                                tables[2]->glslLookup("v1DLookup.b", "vColor.b");
    // The last entry, not past it: row 255, column 255.
    const char* const clamp =
        clampsIndex ? "v1DLookup = clamp(v1DLookup ,vec3(0.0), vec3(65535.0 / 256.0));" : "";
    return vandor::fillShaderText(Shaders::TableLookupFrag,
                                  {{"TABLES", samplers}, {"CLAMP", clamp}, {"LOOKUPS", lookups}});
}
