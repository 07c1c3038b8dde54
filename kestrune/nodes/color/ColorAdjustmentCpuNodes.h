#pragma once

#include "nodes/color/ColorCpuNode.h"
#include "nodes/color/ColorNodeBases.h"

// The colour nodes that change each pixel on its own, in the calling thread.
// Planes they do not compute pass unchanged.

// "Gain": (s − o)·2^gain + o on planes 0..2; gain 0 computes nothing.
class GainCpuNode : public ColorCpuNode, private GainNodeBase {
public:
    static const char* const kType;
    GainCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};

// "Gamma": (s/65535)^gamma on planes 0..2, truncated; gamma 1 computes nothing.
class GammaCpuNode : public ColorCpuNode, private GammaNodeBase {
public:
    static const char* const kType;
    GammaCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                 Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};

// "Brightness": (s − o)·brightness + o on every plane.
class BrightnessCpuNode : public ColorCpuNode, public BrightnessNodeBase {
public:
    static const char* const kType;
    BrightnessCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};

// "ColorOffset" and "ColorOffsetRGB": integer offsets on planes 0..2.
class ColorOffsetCpuNode : public ColorCpuNode, private ColorOffsetNodeBase {
public:
    static const char* const kType;
    static const char* const kTypeRgb;
    ColorOffsetCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                       Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};

// "VideoCurve": the base's table on every plane.
class VideoCurveCpuNode : public ColorCpuNode, private VideoCurveNodeBase {
public:
    static const char* const kType;
    VideoCurveCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};

// "Saturation": scales the saturation of the HLS model; factor 1 computes nothing.
class SaturationCpuNode : public ColorCpuNode, public SaturationNodeBase {
public:
    static const char* const kType;
    SaturationCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};

// "Monochrome": the weighted sum of red, green and blue on planes 0..2.
class MonochromeCpuNode : public ColorCpuNode, public MonochromeNodeBase {
public:
    static const char* const kType;
    MonochromeCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};

// "ColorTemperature": planes 0..2 times the gains of the temperature.
class ColorTemperatureCpuNode : public ColorCpuNode, public ColorTemperatureNodeBase {
public:
    static const char* const kType;
    ColorTemperatureCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                            Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};

// "HighlightDesaturation": pulls pixels toward grey in deep shadows and highlights.
class HighlightDesaturationCpuNode : public ColorCpuNode, private HighlightDesaturationNodeBase {
public:
    static const char* const kType;
    HighlightDesaturationCpuNode(const ElementIdHashedString& id,
                                 const Brovik::ImgAlignment& alignment,
                                 Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};
