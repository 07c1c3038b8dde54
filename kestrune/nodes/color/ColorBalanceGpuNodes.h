#pragma once

#include <string>
#include <vector>

#include "nodes/color/ColorGpuNode.h"
#include "nodes/color/ColorNodeBases.h"

// "ColorBalance": (rgb − o)·gains + o, clamped; any number of planes.
class ColorBalanceGpuNode : public ColorGpuNode, private ColorBalanceNodeBase {
public:
    ColorBalanceGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;

protected:
    const char* inputSamplerName() const override { return "uImage"; }
    void setUniforms() override;
};

// "BayerColorBalance": the gain of each mosaic site from a 2 x 2 repeating
// float texture on unit 1, uploaded when the pattern, a gain or the offset
// changed. The pattern is checked when the next frame builds the factors; it
// starts empty, so frames fail until one is received.
class BayerColorBalanceGpuNode : public ColorGpuNode, private BayerColorBalanceNodeBase {
public:
    BayerColorBalanceGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    MsgResult receiveMsg(const NamedValue& message) override;

    using BayerColorBalanceNodeBase::pattern;
    bool factorsChanged = true;
    int factorUploads = 0;
    vandor::Texture factors;

protected:
    const char* inputSamplerName() const override { return "uImage"; }
    // Creates the factor texture, then builds the program.
    ErrorValue initShader() override;
    void prepare(const vandor::Texture& in) override;
    std::vector<vandor::Texture*> unitTextures() override { return {&factors}; }
    void setUniforms() override;
};
