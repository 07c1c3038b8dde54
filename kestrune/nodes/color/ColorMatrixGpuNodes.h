#pragma once

#include <memory>
#include <string>

#include "nodes/color/ColorGpuNode.h"
#include "nodes/color/ColorMatrixNodeBases.h"

// The frame of the GPU colour-matrix nodes: the matrix is a constant of the
// program, rebuilt in the first frame and in every frame after it changed;
// a failed build is tried again on the next frame. Inputs of under three
// planes fail the frame.
class ColorMatrixGpuNodeFrame : public ColorGpuNode {
public:
    // The program text: the matrix statement from the node's vandorMatrix.
    std::string getFragmentShaderSource() const override;
    const vandorMatrix* glslMatrix() const { return glslMatrix_.get(); }

protected:
    ColorMatrixGpuNodeFrame(const ElementIdHashedString& id, vandor::GpuContext* context,
                            const char* className)
        : ColorGpuNode(id, context), className_(className) {}

    // Makes the vandorMatrix; the program waits for the first frame.
    void init() override;
    void prepare(const vandor::Texture& in) final;
    void setUniforms() override;

    // The node type's matrix, its rebuild flag and offset.
    virtual const ColorMatrix3& currentMatrix() = 0;
    virtual bool& rebuildFlag() = 0;
    virtual int32_t dataOffset() const = 0;
    // The saturation-adaptive program, with its thresholds.
    virtual bool adaptive() const { return false; }
    virtual double saturationLow() const { return 0.0; }
    virtual double saturationHigh() const { return 0.0; }

private:
    const char* className_;
    std::unique_ptr<vandorMatrix> glslMatrix_;
};

// The matrix rows as text: six significant digits, blanks between the
// numbers, line feeds between the rows, C locale.
std::string matrixText(const ColorMatrix3& matrix);

// "ColorMatrix".
class ColorMatrixGpuNode : public ColorMatrixGpuNodeFrame, private ColorMatrixNodeBase {
public:
    ColorMatrixGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    using ColorGpuNode::receiveMsg;

protected:
    const ColorMatrix3& currentMatrix() override { return matrix(); }
    bool& rebuildFlag() override { return matrixChanged; }
    int32_t dataOffset() const override { return imageDataOffset; }
};

// "SaturationMatrix": the combined matrix of the base.
class SaturationColorMatrixGpuNode : public ColorMatrixGpuNodeFrame,
                                     private SaturationColorMatrixNodeBase {
public:
    SaturationColorMatrixGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    using ColorGpuNode::receiveMsg;

protected:
    const ColorMatrix3& currentMatrix() override;
    bool& rebuildFlag() override { return matrixChanged; }
    int32_t dataOffset() const override { return imageDataOffset; }
};

// "ColorMatrixAdaptive": without the CPU twin's negative-value gain.
class AdaptiveColorMatrixGpuNode : public ColorMatrixGpuNodeFrame,
                                   private AdaptiveColorMatrixNodeBase {
public:
    AdaptiveColorMatrixGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    using ColorGpuNode::receiveMsg;

protected:
    const ColorMatrix3& currentMatrix() override { return matrix(); }
    bool& rebuildFlag() override { return matrixChanged; }
    int32_t dataOffset() const override { return imageDataOffset; }
    bool adaptive() const override { return true; }
    double saturationLow() const override { return AdaptiveColorMatrixNodeBase::lowThreshold; }
    double saturationHigh() const override { return AdaptiveColorMatrixNodeBase::highThreshold; }
};

// "ColorMatrixAdaptiveGainOffs": always the blend of the CPU twin's algorithm 1.
class AdaptiveColorMatrixGainOffsGpuNode : public ColorMatrixGpuNodeFrame,
                                           private AdaptiveColorMatrixGainOffsNodeBase {
public:
    AdaptiveColorMatrixGainOffsGpuNode(const ElementIdHashedString& id,
                                       vandor::GpuContext* context);
    using ColorGpuNode::receiveMsg;

protected:
    const ColorMatrix3& currentMatrix() override { return matrix(); }
    bool& rebuildFlag() override { return matrixChanged; }
    int32_t dataOffset() const override { return imageDataOffset; }
    bool adaptive() const override { return true; }
    double saturationLow() const override {
        return AdaptiveColorMatrixGainOffsNodeBase::lowThreshold;
    }
    double saturationHigh() const override {
        return AdaptiveColorMatrixGainOffsNodeBase::highThreshold;
    }
};
