#pragma once

#include <array>
#include <functional>
#include <memory>

#include "nodes/color/ColorParameterBase.h"

// Row r, column c: matrix[r][c].
using ColorMatrix3 = std::array<std::array<double, 3>, 3>;

constexpr ColorMatrix3 kIdentityMatrix{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

// Every element exactly 1.0 on the diagonal and 0.0 elsewhere.
bool isIdentity(const ColorMatrix3& matrix);

// The nine messages "set00" ... "set22", each addressing one element of a matrix
// that starts as the identity.
class MatrixParameters {
public:
    // `changed` runs after an element has changed.
    MatrixParameters(ParameterList& list, const ElementIdHashedString& id,
                     std::function<void()> changed);

    ColorMatrix3 values = kIdentityMatrix;
    std::array<std::unique_ptr<NodeParameter<double>>, 9> elements;
};

// "ColorMatrix": a 3x3 matrix and the offset it pivots around.
class ColorMatrixNodeBase : public ColorParameterBase {
public:
    ColorMatrixNodeBase(ParameterList& list, const ElementIdHashedString& id);

    const ColorMatrix3& matrix() const { return elements_.values; }

    // Set at construction and by every element change; the GPU node clears it
    // once the matrix is in its program.
    bool matrixChanged = true;

private:
    MatrixParameters elements_;

public:
    NodeParameter<int> imageDataOffset;
};

// "ColorMatrixAdaptive": the matrix is faded out as the pixel's saturation
// rises from the low to the high threshold.
class AdaptiveColorMatrixNodeBase : public ColorMatrixNodeBase {
public:
    AdaptiveColorMatrixNodeBase(ParameterList& list, const ElementIdHashedString& id);

    NodeParameter<double> lowThreshold;
    NodeParameter<double> highThreshold;
    NodeParameter<double> negativeValueGain;
};

// "ColorMatrixAdaptiveGainOffs": the saturation limits follow from a gain and
// an offset of the encoding.
class AdaptiveColorMatrixGainOffsNodeBase : public ColorMatrixNodeBase {
public:
    AdaptiveColorMatrixGainOffsNodeBase(ParameterList& list, const ElementIdHashedString& id);

    // Low = offs·k/gain, high = (offs + 4095)·k/gain with k = 256/4095²; a gain
    // of 0 gives low 1.0 and keeps high.
    void updateThresholds();

    NodeParameter<double> gain;
    NodeParameter<double> offs;
    NodeParameter<int> algorithm;
    double lowThreshold = 0.0;
    double highThreshold = 0.0;
};

// "SaturationMatrix": a matrix M whose result is pulled toward its own luma by
// 1 − s; D is the combined matrix.
class SaturationColorMatrixNodeBase : public ColorParameterBase {
public:
    SaturationColorMatrixNodeBase(ParameterList& list, const ElementIdHashedString& id);

    const ColorMatrix3& matrix() const { return elements_.values; }
    // D = (1 − s)·(W·M) + s·M, every row of W being the weights; leaves
    // matrixChanged as it is. Always succeeds.
    ErrorValue computeSaturationMatrix();

    ColorMatrix3 saturationMatrix = kIdentityMatrix;
    bool matrixChanged = true;

private:
    MatrixParameters elements_;

public:
    NodeParameter<int> imageDataOffset;
    NodeParameter<double> saturationFactor;
    NodeParameter<double> weightRed;
    NodeParameter<double> weightGreen;
    NodeParameter<double> weightBlue;
};
