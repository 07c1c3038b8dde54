/*
 * Builds the parameter bases of the colour-matrix nodes. MatrixParameters registers nine double
 * parameters. Each one's change callback copies the new element into the values array and then
 * runs a callback that sets the owner's matrixChanged flag, which the GPU frame reads and clears.
 * The adaptive base adds thresholds and a negative-value gain. The gain-and-offset base derives
 * its thresholds from gain and offs. The saturation base combines M with a saturation factor and
 * luma weights into D.
 */
#include "nodes/color/ColorMatrixNodeBases.h"

#include <string>

bool isIdentity(const ColorMatrix3& matrix) {
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            // Exact comparison: a diagonal element of 0.9999999 already fails the test.
            if (matrix[r][c] != (r == c ? 1.0 : 0.0)) {
                return false;
            }
        }
    }
    return true;
}

MatrixParameters::MatrixParameters(ParameterList& list, const ElementIdHashedString& id,
                                   std::function<void()> changed) {
    for (size_t i = 0; i < 9; ++i) {
        // Row-major order: i = 5 gives r = 1, c = 2 and the message "set12"; diagonal elements
        // start at "1.0".
        const size_t r = i / 3;
        const size_t c = i % 3;
        const std::string name = "set" + std::to_string(r) + std::to_string(c);
        elements[i] = std::make_unique<NodeParameter<double>>(list, name, r == c ? "1.0" : "0.0",
                                                              finiteValue(id, name));
        // The lambda captures this, so the MatrixParameters must stay at the address it was built
        // at.
        elements[i]->whenChanged([this, r, c, i, changed] {
            // The value is stored before changed() runs, so the callback already sees the new
            // element.
            values[r][c] = *elements[i];
            changed();
        });
    }
}

// The offset gets no change callback: the GPU frame passes it as a uniform each frame, so it needs
// no rebuild.
ColorMatrixNodeBase::ColorMatrixNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      elements_(list, id, [this] { matrixChanged = true; }),
      imageDataOffset(list, "setImageDataOffsetValue", "0") {
    for (const auto& element : elements_.elements) {
        answers({element.get()});
    }
    answers({&imageDataOffset});
}

AdaptiveColorMatrixNodeBase::AdaptiveColorMatrixNodeBase(ParameterList& list,
                                                         const ElementIdHashedString& id)
    : ColorMatrixNodeBase(list, id),
      lowThreshold(list, "setSaturationLowThreshold", "0.5",
                   finiteValue(id, "setSaturationLowThreshold")),
      highThreshold(list, "setSaturationHighThreshold", "0.75",
                    finiteValue(id, "setSaturationHighThreshold")),
      negativeValueGain(list, "setNegativeValueGain", "1.0",
                        finiteValue(id, "setNegativeValueGain")) {
    // The thresholds raise no rebuild flag either, since the GPU frame passes them as uniforms on
    // every frame.
    answers({&lowThreshold, &highThreshold, &negativeValueGain});
}

AdaptiveColorMatrixGainOffsNodeBase::AdaptiveColorMatrixGainOffsNodeBase(
    ParameterList& list, const ElementIdHashedString& id)
    : ColorMatrixNodeBase(list, id),
      gain(list, "setGain", "2.0", finiteValue(id, "setGain")),
      offs(list, "setOffs", "512.0", finiteValue(id, "setOffs")),
      algorithm(list, "setAlgorithm", "0") {
    // Only gain and offs feed the thresholds, so algorithm gets no callback.
    gain.whenChanged([this] { updateThresholds(); });
    offs.whenChanged([this] { updateThresholds(); });
    answers({&gain, &offs, &algorithm});
    // With the starting gain 2 and offs 512: low = 512·k/2 ≈ 0.00391 and high = 4607·k/2 ≈ 0.0352.
    updateThresholds();
}

void AdaptiveColorMatrixGainOffsNodeBase::updateThresholds() {
    constexpr double k = 256.0 / (4095.0 * 4095.0);
    if (gain == 0.0) {
        lowThreshold = 1.0;
        return;
    }
    lowThreshold = offs * k / gain;
    highThreshold = (offs + 4095.0) * k / gain;
}

SaturationColorMatrixNodeBase::SaturationColorMatrixNodeBase(ParameterList& list,
                                                             const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      elements_(list, id, [this] { matrixChanged = true; }),
      imageDataOffset(list, "setImageDataOffsetValue", "0"),
      saturationFactor(list, "setSaturationFactor", "1.0", finiteValue(id, "setSaturationFactor")),
      weightRed(list, "setSaturationRed", "0.2126", finiteValue(id, "setSaturationRed")),
      weightGreen(list, "setSaturationGreen", "0.7152", finiteValue(id, "setSaturationGreen")),
      weightBlue(list, "setSaturationBlue", "0.0722", finiteValue(id, "setSaturationBlue")) {
    for (const auto& element : elements_.elements) {
        answers({element.get()});
    }
    for (NodeParameter<double>* parameter :
         {&saturationFactor, &weightRed, &weightGreen, &weightBlue}) {
        // D depends on s and the weights as well as on M, so these raise the same flag as the
        // elements.
        parameter->whenChanged([this] { matrixChanged = true; });
    }
    answers({&imageDataOffset, &saturationFactor, &weightRed, &weightGreen, &weightBlue});
}

ErrorValue SaturationColorMatrixNodeBase::computeSaturationMatrix() {
    const ColorMatrix3& m = matrix();
    const double s = saturationFactor;
    const double w[3] = {weightRed, weightGreen, weightBlue};
    for (size_t j = 0; j < 3; ++j) {
        // Entry j of the luma row W·M; with M the identity it is simply w[j].
        const double luma = w[0] * m[0][j] + w[1] * m[1][j] + w[2] * m[2][j];
        for (size_t i = 0; i < 3; ++i) {
            // Example: M the identity and s = 0 give D[i][j] = w[j] in every row, so all three
            // outputs equal the luma; s = 1 gives D = M.
            saturationMatrix[i][j] = luma * (1.0 - s) + m[i][j] * s;
        }
    }
    return ErrorValue();
}
