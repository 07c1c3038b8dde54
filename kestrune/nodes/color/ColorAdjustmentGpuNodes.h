#pragma once

#include "nodes/color/ColorGpuNode.h"
#include "nodes/color/ColorNodeBases.h"

// The GPU twins of the per-pixel colour nodes: one pass each, no shortcuts
// (gain 0, gamma 1 and saturation 1 still draw). Offsets held in codes reach
// the programs divided by 65535.

// "Gain": (rgb − o)·2^gain + o, clamped; alpha 1.
class GainGpuNode : public ColorGpuNode, private GainNodeBase {
public:
    GainGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;

protected:
    void prepare(const vandor::Texture& in) override;
    void setUniforms() override;
};

// "Monochrome": the weighted sum in every channel, the weights divided by
// their sum each frame while normalising.
class MonochromeGpuNode : public ColorGpuNode, public MonochromeNodeBase {
public:
    MonochromeGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;

protected:
    void setUniforms() override;
};

// The program of "ColorOffset" and the printer lights: offsets per channel
// added, clamped; alpha as read.
std::string channelOffsetProgram();

// "ColorOffset" and "ColorOffsetRGB": the offsets added, clamped; alpha as read.
class ColorOffsetGpuNode : public ColorGpuNode, private ColorOffsetNodeBase {
public:
    ColorOffsetGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;

protected:
    void prepare(const vandor::Texture& in) override;
    void setUniforms() override;
};

// The program of "ColorTemperature" and "ColorBalance": per-channel gains
// around the offset, sampler "uImage".
std::string channelGainProgram();

// "ColorTemperature": the gains of the temperature.
class ColorTemperatureGpuNode : public ColorGpuNode, public ColorTemperatureNodeBase {
public:
    ColorTemperatureGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override { return channelGainProgram(); }
    using ColorGpuNode::receiveMsg;

protected:
    const char* inputSamplerName() const override { return "uImage"; }
    void setUniforms() override;
};

// "Brightness": (rgb − o)·brightness + o; exactly 1.0 hands the input itself on.
class BrightnessGpuNode : public ColorGpuNode, public BrightnessNodeBase {
public:
    BrightnessGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;

protected:
    bool passesInputOn() const override { return brightness == 1.0; }
    void setUniforms() override;
};

// "Gamma": every component raised to gamma, alpha too; not clamped.
class GammaGpuNode : public ColorGpuNode, private GammaNodeBase {
public:
    GammaGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;

protected:
    void prepare(const vandor::Texture& in) override;
    void setUniforms() override;
};

// "HighlightDesaturation": mixes toward the luma of normalised values in deep
// shadows and highlights; thresholds out of order fail the frame.
class HighlightDesaturationGpuNode : public ColorGpuNode, private HighlightDesaturationNodeBase {
public:
    HighlightDesaturationGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;

protected:
    void checkParameters() override;
    void setUniforms() override;
};

// "Saturation": the HLS saturation scaled and limited to [0, 1].
class SaturationGpuNode : public ColorGpuNode, public SaturationNodeBase {
public:
    SaturationGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;

protected:
    void setUniforms() override;
};
