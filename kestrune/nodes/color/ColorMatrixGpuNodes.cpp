#include "nodes/color/ColorMatrixGpuNodes.h"

#include <iostream>
#include <locale>
#include <sstream>

namespace {

const char* const kAdaptiveHead =
    "uniform sampler2DRect u_sImage;\n"
    "uniform float u_satLowThres;\n"
    "uniform float u_satHighThres;\n"
    "uniform float u_fImageDataOffset;\n"
    "float saturation(vec3 c)\n"
    "{\n"
    "return 0.5 * ((c.r-c.g)*(c.r-c.g) + (c.b-c.g)*(c.b-c.g) + (c.r-c.b)*(c.r-c.b));\n"
    "}\n"
    "float alpha(float sat)\n"
    "{\n"
    "float a = 1.0;\n"
    "if      (sat  <= u_satLowThres)  a = 0.0;\n"
    "else if (sat  <  u_satHighThres) a = (sat-u_satLowThres)/(u_satHighThres-u_satLowThres);\n"
    "return a;\n"
    "}\n"
    "void main()\n"
    "{\n"
    "vec3 vOrig  = texture2DRect(u_sImage, gl_FragCoord.xy).rgb - u_fImageDataOffset;\n"
    "vec3 vColor = vOrig;\n";
const char* const kAdaptiveTail =
    "vec3 mixed = mix(vColor, vOrig, alpha(saturation(vOrig)));\n"
    "gl_FragColor = clamp(vec4(mixed + u_fImageDataOffset, 1.0), vec4(0.0), vec4(1.0));\n"
    "}\n";

}  // namespace

std::string matrixText(const ColorMatrix3& matrix) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (size_t r = 0; r < 3; ++r) {
        text << (r == 0 ? "" : "\n") << matrix[r][0] << ' ' << matrix[r][1] << ' ' << matrix[r][2];
    }
    return text.str();
}

void ColorMatrixGpuNodeFrame::init() {
    NodeGpuProcMonadic::init();
    glslMatrix_ = std::make_unique<vandorMatrix>();
    // Reports only GL errors left pending by others.
    (void)glslMatrix_->create();
}

std::string ColorMatrixGpuNodeFrame::getFragmentShaderSource() const {
    const vandorMatrix identity;
    const std::string statement = (glslMatrix_ ? *glslMatrix_ : identity).toGlsl("vColor");
    if (!adaptive()) {
        return "uniform sampler2DRect u_sImage;uniform float u_fImageDataOffset;\n"
               "void main(){vec3 vColor = texture2DRect(u_sImage, gl_FragCoord.xy).rgb - "
               "vec3(u_fImageDataOffset);" +
               statement +
               "gl_FragColor = clamp(vec4(vColor + u_fImageDataOffset, 1.0), vec4(0.0), "
               "vec4(1.0));}";
    }
    const std::string text = kAdaptiveHead + statement + kAdaptiveTail;
    std::cout << "\n=== SHADER ===\n" << text << "\n" << std::flush;
    return text;
}

void ColorMatrixGpuNodeFrame::prepare(const vandor::Texture& in) {
    if (in.getPlanes() < 3) {
        throw ErrorValue("Minimum 3 color channels required (input image has only %d)",
                         in.getPlanes());
    }
    bool& rebuild = rebuildFlag();
    if (rebuild) {
        // Cleared only once the program holds the matrix: a failure is tried again.
        vandor::throwIfError(glslMatrix_->setContent(matrixText(currentMatrix())));
        vandor::throwIfError(initShader());
        rebuild = false;
    }
    debug("%s processing %dx%d", className_, in.getHeight(), in.getWidth());
}

void ColorMatrixGpuNodeFrame::setUniforms() {
    if (adaptive()) {
        setFloat("u_satLowThres", saturationLow());
        setFloat("u_satHighThres", saturationHigh());
    }
    setFloat("u_fImageDataOffset", dataOffset() / 65535.0);
}

ColorMatrixGpuNode::ColorMatrixGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorMatrixGpuNodeFrame(id, context, "ColorMatrixGpuNode"),
      ColorMatrixNodeBase(parameters, id) {}

SaturationColorMatrixGpuNode::SaturationColorMatrixGpuNode(const ElementIdHashedString& id,
                                                           vandor::GpuContext* context)
    : ColorMatrixGpuNodeFrame(id, context, "SaturationColorMatrixGpuNode"),
      SaturationColorMatrixNodeBase(parameters, id) {}

const ColorMatrix3& SaturationColorMatrixGpuNode::currentMatrix() {
    static_cast<void>(computeSaturationMatrix());
    return saturationMatrix;
}

AdaptiveColorMatrixGpuNode::AdaptiveColorMatrixGpuNode(const ElementIdHashedString& id,
                                                       vandor::GpuContext* context)
    : ColorMatrixGpuNodeFrame(id, context, "AdaptiveColorMatrixGpuNode"),
      AdaptiveColorMatrixNodeBase(parameters, id) {}

AdaptiveColorMatrixGainOffsGpuNode::AdaptiveColorMatrixGainOffsGpuNode(
    const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorMatrixGpuNodeFrame(id, context, "AdaptiveColorMatrixGainOffsGpuNode"),
      AdaptiveColorMatrixGainOffsNodeBase(parameters, id) {}
