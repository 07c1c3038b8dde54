/*
 * Binds each GPU colour node to its fragment program and passes its parameters as float uniforms.
 * getFragmentShaderSource picks the program, the optional prepare only logs the texture size, and
 * checkParameters can reject a frame. setUniforms copies the current parameter values into named
 * uniforms. Values held in 16-bit codes, such as offsets, are divided by 65535 so they match
 * normalised texture values; the factors, weights and thresholds go as they are.
 */
#include "nodes/color/ColorAdjustmentGpuNodes.h"

#include "Shaders/BrightnessFrag.h"
#include "Shaders/ChannelGainFrag.h"
#include "Shaders/ChannelOffsetFrag.h"
#include "Shaders/GainFrag.h"
#include "Shaders/GammaFrag.h"
#include "Shaders/HighlightDesaturationFrag.h"
#include "Shaders/MonochromeFrag.h"
#include "Shaders/SaturationFrag.h"

GainGpuNode::GainGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), GainNodeBase(parameters, id) {}

std::string GainGpuNode::getFragmentShaderSource() const {
    return Shaders::GainFrag;
}

void GainGpuNode::prepare(const vandor::Texture& in) {
    // Only logs; the height is printed before the width.
    debug("GainGpuNode processing %dx%d, gain %f", in.getHeight(), in.getWidth(), gain.get());
}

void GainGpuNode::setUniforms() {
    setFloat("gain", gain);
    // The offset is a 16-bit code, so it is normalised; for example, 4096 becomes about 0.0625.
    setFloat("u_fImageDataOffset", imageDataOffset / 65535.0);
}

MonochromeGpuNode::MonochromeGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), MonochromeNodeBase(parameters, id) {
    weightRed.whenChanged(
        [this] { debug("MonochromeGpuNode set new red weight %f", weightRed.get()); });
    weightGreen.whenChanged(
        [this] { debug("MonochromeGpuNode set new green weight %f", weightGreen.get()); });
    weightBlue.whenChanged(
        [this] { debug("MonochromeGpuNode set new blue weight %f", weightBlue.get()); });
}

std::string MonochromeGpuNode::getFragmentShaderSource() const {
    return Shaders::MonochromeFrag;
}

void MonochromeGpuNode::setUniforms() {
    double r = weightRed;
    double g = weightGreen;
    double b = weightBlue;
    // Unlike the CPU node, this one normalises for any channel count and does not reject a zero
    // sum.
    if (normalize) {
        // A zero sum gives non-finite weights; what the pass writes then is the GPU's.
        const double sum = r + g + b;
        r /= sum;
        g /= sum;
        b /= sum;
    }
    setFloat("u_fR", r);
    setFloat("u_fG", g);
    setFloat("u_fB", b);
}

ColorOffsetGpuNode::ColorOffsetGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), ColorOffsetNodeBase(parameters, id) {}

std::string ColorOffsetGpuNode::getFragmentShaderSource() const {
    // The program comes from channelOffsetProgram, so any other node that uses that function gets
    // the same offset program.
    return channelOffsetProgram();
}

std::string channelOffsetProgram() {
    return Shaders::ChannelOffsetFrag;
}

void ColorOffsetGpuNode::prepare(const vandor::Texture& in) {
    debug("ColorOffsetGpuNode processing %dx%d, offsets: r %d, g %d, b %d", in.getHeight(),
          in.getWidth(), redOffset.get(), greenOffset.get(), blueOffset.get());
}

void ColorOffsetGpuNode::setUniforms() {
    // Integer offsets become fractions of full scale; for example, 655 becomes about 0.01.
    setFloat("redOffset", redOffset / 65535.0);
    setFloat("greenOffset", greenOffset / 65535.0);
    setFloat("blueOffset", blueOffset / 65535.0);
}

std::string channelGainProgram() {
    return Shaders::ChannelGainFrag;
}

ColorTemperatureGpuNode::ColorTemperatureGpuNode(const ElementIdHashedString& id,
                                                 vandor::GpuContext* context)
    : ColorGpuNode(id, context), ColorTemperatureNodeBase(parameters, id) {
    temperature.whenChanged([this] {
        updateFactors();
        debug("ColorTemperatureGpuNode set new color temperature %f to (%f,%f,%f)",
              temperature.get(), factors.red, factors.green, factors.blue);
    });
}

// The gains go as they are and only the offset is normalised. The temperature callback has already
// refreshed factors.
void ColorTemperatureGpuNode::setUniforms() {
    setFloat("uRed", factors.red);
    setFloat("uGreen", factors.green);
    setFloat("uBlue", factors.blue);
    setFloat("uDataOffset", imageDataOffset / 65535.0);
}

BrightnessGpuNode::BrightnessGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), BrightnessNodeBase(parameters, id) {
    brightness.whenChanged(
        [this] { debug("BrightnessGpuNode set new brightness %f", brightness.get()); });
}

std::string BrightnessGpuNode::getFragmentShaderSource() const {
    return Shaders::BrightnessFrag;
}

void BrightnessGpuNode::setUniforms() {
    // When brightness is exactly 1.0, passesInputOn hands the input on, so these values matter
    // only for other brightness values.
    setFloat("u_fBrightness", brightness);
    setFloat("u_fImageDataOffset", imageDataOffset / 65535.0);
}

GammaGpuNode::GammaGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), GammaNodeBase(parameters, id) {}

std::string GammaGpuNode::getFragmentShaderSource() const {
    return Shaders::GammaFrag;
}

void GammaGpuNode::prepare(const vandor::Texture& in) {
    debug("GammaGpuNode processing %dx%d, gamma %f", in.getHeight(), in.getWidth(), gamma.get());
}

void GammaGpuNode::setUniforms() {
    // Gamma goes unchanged; there is no shortcut at 1, so the pass still draws.
    setFloat("gamma", gamma);
}

HighlightDesaturationGpuNode::HighlightDesaturationGpuNode(const ElementIdHashedString& id,
                                                           vandor::GpuContext* context)
    : ColorGpuNode(id, context), HighlightDesaturationNodeBase(parameters, id) {}

std::string HighlightDesaturationGpuNode::getFragmentShaderSource() const {
    // "output" is a reserved word of GLSL: the mixed colour is "result".
    return Shaders::HighlightDesaturationFrag;
}

void HighlightDesaturationGpuNode::checkParameters() {
    const double dark = darkThreshold;
    const double low = lowThreshold;
    const double mid = midThreshold;
    const double high = highThreshold;
    // Uses the same ordering rule as the CPU node: dark ≤ low ≤ mid ≤ high.
    if (dark > low || low > mid || mid > high) {
        throw ErrorValue("thresholds (%f, %f,%f,%f) are not monotone", dark, low, mid, high);
    }
}

void HighlightDesaturationGpuNode::setUniforms() {
    setFloat("u_dark", darkThreshold);
    setFloat("u_low", lowThreshold);
    setFloat("u_mid", midThreshold);
    setFloat("u_high", highThreshold);
    // The luma weights go unscaled, unlike the CPU node, which divides them by 65536. The program
    // works on normalised values.
    setFloat("u_wr", lumaWeightRed);
    setFloat("u_wg", lumaWeightGreen);
    setFloat("u_wb", lumaWeightBlue);
}

SaturationGpuNode::SaturationGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : ColorGpuNode(id, context), SaturationNodeBase(parameters, id) {
    saturation.whenChanged(
        [this] { debug("SaturationGpuNode set new saturation %f", saturation.get()); });
}

std::string SaturationGpuNode::getFragmentShaderSource() const {
    return Shaders::SaturationFrag;
}

void SaturationGpuNode::setUniforms() {
    // The factor goes unchanged, and 1 still draws a pass.
    setFloat("u_strength", saturation);
}
