/*
 * Builds and feeds the fragment program of the GPU colour-matrix nodes. The node's matrix is
 * written as text into a vandorMatrix, whose GLSL statement for "vColor" replaces the MATRIX
 * placeholder of either the plain or the saturation-adaptive shader template. init creates the
 * vandorMatrix. prepare checks the planes and, while the derived node's rebuild flag is set, loads
 * the matrix and rebuilds the program; setUniforms then passes the per-frame values. Each node
 * constructor builds the frame first, so its parameter list exists before the parameter base
 * registers into it.
 */
#include "nodes/color/ColorMatrixGpuNodes.h"

#include <iostream>
#include <locale>
#include <sstream>

#include "Shaders/AdaptiveColorMatrixFrag.h"
#include "Shaders/ColorMatrixFrag.h"
#include "framework/GpuShaderText.h"

std::string matrixText(const ColorMatrix3& matrix) {
    std::ostringstream text;
    // The classic locale keeps '.' as the decimal separator, so a global locale with a decimal
    // comma cannot turn 0.5 into 0,5.
    text.imbue(std::locale::classic());
    for (size_t r = 0; r < 3; ++r) {
        // Default stream formatting drops trailing zeros: the identity becomes "1 0 0", "0 1 0"
        // and "0 0 1" on three lines.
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
    // Before init the pointer is null, so a default-constructed vandorMatrix supplies the
    // statement instead.
    const std::string statement = (glslMatrix_ ? *glslMatrix_ : identity).toGlsl("vColor");
    if (!adaptive()) {
        return vandor::fillShaderText(Shaders::ColorMatrixFrag, {{"MATRIX", statement}});
    }
    const std::string text =
        vandor::fillShaderText(Shaders::AdaptiveColorMatrixFrag, {{"MATRIX", statement}});
    std::cout << "\n=== SHADER ===\n" << text << "\n" << std::flush;
    return text;
}

void ColorMatrixGpuNodeFrame::prepare(const vandor::Texture& in) {
    // Checked before the rebuild, so a narrow input fails the frame without touching the program
    // or clearing the flag.
    if (in.getPlanes() < 3) {
        throw ErrorValue("Minimum 3 color channels required (input image has only %d)",
                         in.getPlanes());
    }
    // A reference into the derived node's base, so setting it false here clears that base's
    // matrixChanged.
    bool& rebuild = rebuildFlag();
    if (rebuild) {
        // Cleared only once the program holds the matrix: a failure is tried again.
        vandor::throwIfError(glslMatrix_->setContent(matrixText(currentMatrix())));
        // Follows setContent, so the rebuild sees the matrix text just loaded.
        vandor::throwIfError(initShader());
        rebuild = false;
    }
    debug("%s processing %dx%d", className_, in.getHeight(), in.getWidth());
}

void ColorMatrixGpuNodeFrame::setUniforms() {
    if (adaptive()) {
        // Only the adaptive template is filled in for adaptive nodes, so only that program
        // receives the threshold uniforms.
        setFloat("u_satLowThres", saturationLow());
        setFloat("u_satHighThres", saturationHigh());
    }
    // The integer offset is divided by 65535: an offset of 4096 becomes about 0.0625.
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
    // D is recomputed from M, s and the weights on each call; prepare asks only while the flag is
    // set, and the result is dropped because it cannot fail.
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
