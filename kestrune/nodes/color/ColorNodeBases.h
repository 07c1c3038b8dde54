#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "nodes/color/ColorParameterBase.h"
#include "nodes/color/ColorTemperatureGains.h"

// The parameter bases of the per-pixel colour nodes. Each is constructed with
// the node's parameter list and id; the nodes read the parameters directly.

// "ColorBalance" and "BayerColorBalance": three gains and the offset they pivot around.
class ColorBalanceNodeBase : public ColorParameterBase {
public:
    ColorBalanceNodeBase(ParameterList& list, const ElementIdHashedString& id);

    NodeParameter<double> redGain;
    NodeParameter<double> greenGain;
    NodeParameter<double> blueGain;
    NodeParameter<int> imageDataOffset;
    // Set when a gain changes; the Bayer node clears it after rebuilding its table.
    bool gainsChanged = false;
};

// "BayerColorBalance": the gains and the mosaic's pattern, kept as received with
// its letters in upper case; the twins check it when they build the site gains.
class BayerColorBalanceNodeBase : public ColorBalanceNodeBase {
public:
    BayerColorBalanceNodeBase(ParameterList& list, const ElementIdHashedString& id);

    const std::string& pattern() const { return pattern_; }

    NodeCustomParameter bayerPattern;

private:
    std::string pattern_;
};

// The gain of each site of a 2x2 Bayer mosaic, [row parity][column parity],
// from the first four letters of the pattern (row 0 left, row 0 right, row 1
// left, row 1 right); throws ErrorValue unless they are R, G or B, one R, two
// G and one B.
using BayerSiteGains = std::array<std::array<double, 2>, 2>;
// A pattern as received, its ASCII letters in upper case.
std::string upperCasePattern(std::string text);
// The patterns the plug-in offers for "bayerPattern".
const std::vector<std::string>& bayerPatternNames();
BayerSiteGains bayerSiteGains(const std::string& pattern, double red, double green, double blue);

// "Gain": a gain in stops (the node multiplies by 2^gain). Starts at 1.0,
// although the plug-in reports "0.0" as the default.
class GainNodeBase : public ColorParameterBase {
public:
    GainNodeBase(ParameterList& list, const ElementIdHashedString& id);

    NodeParameter<double> gain;
    NodeParameter<int> imageDataOffset;
};

// "ColorOffset" and "ColorOffsetRGB": integer offsets per colour.
class ColorOffsetNodeBase : public ColorParameterBase {
public:
    ColorOffsetNodeBase(ParameterList& list, const ElementIdHashedString& id);

    // All three take the value.
    static constexpr const char* kAllOffsetsMessage = "setColorOffset";
    NodeCustomParameter allOffsets;
    NodeParameter<int> redOffset;
    NodeParameter<int> greenOffset;
    NodeParameter<int> blueOffset;
};

// "Brightness": a factor on every plane and the offset it pivots around.
class BrightnessNodeBase : public ColorParameterBase {
public:
    BrightnessNodeBase(ParameterList& list, const ElementIdHashedString& id);

    NodeParameter<double> brightness;
    NodeParameter<int> imageDataOffset;
};

// "Saturation": the factor on the HLS saturation.
class SaturationNodeBase : public ColorParameterBase {
public:
    SaturationNodeBase(ParameterList& list, const ElementIdHashedString& id);

    NodeParameter<double> saturation;
};

// "Monochrome": the weights of red, green and blue, and whether they are
// divided by their sum.
class MonochromeNodeBase : public ColorParameterBase {
public:
    MonochromeNodeBase(ParameterList& list, const ElementIdHashedString& id);

    NodeParameter<double> weightRed;
    NodeParameter<double> weightGreen;
    NodeParameter<double> weightBlue;
    NodeParameter<bool> normalize;
};

// "ColorTemperature": the temperature, the gains it stands for and the offset
// they pivot around. The twins recompute the gains when the temperature changes.
class ColorTemperatureNodeBase : public ColorParameterBase {
public:
    ColorTemperatureNodeBase(ParameterList& list, const ElementIdHashedString& id);

    // The gains of the current temperature; throws ErrorValue when they fail.
    void updateFactors();

    NodeParameter<double> temperature;
    NodeParameter<int> imageDataOffset;
    ColorTemperatureGains factors;
};

class GammaNodeBase : public ColorParameterBase {
public:
    GammaNodeBase(ParameterList& list, const ElementIdHashedString& id);

    NodeParameter<double> gamma;
};

// Luma thresholds in [0, 1]; any values are stored, the node checks their order.
// The high threshold starts at 0.95, although the plug-in reports "0.9".
class HighlightDesaturationNodeBase : public ColorParameterBase {
public:
    HighlightDesaturationNodeBase(ParameterList& list, const ElementIdHashedString& id);

    NodeParameter<double> darkThreshold;
    NodeParameter<double> lowThreshold;
    NodeParameter<double> midThreshold;
    NodeParameter<double> highThreshold;
    const double lumaWeightRed = 0.299;
    const double lumaWeightGreen = 0.587;
    const double lumaWeightBlue = 0.114;
};

// The video transfer curve and its 16-bit table.
class VideoCurveNodeBase : public ColorParameterBase {
public:
    struct CurveParameters {
        double breakPoint;       // x0
        double offset;           // c
        double breakPointLevel;  // y0
    };
    using Table = std::array<unsigned short, 65536>;

    VideoCurveNodeBase(ParameterList& list, const ElementIdHashedString& id);

    // Where the power segment w·x^g − c meets the linear segment a·x with the
    // same value and slope.
    static CurveParameters computeCurveParameters(double gamma, double blackGain, double whiteGain);
    // Recomputes the table when a parameter changed since the last time.
    void updateLut();

    NodeParameter<double> gamma;
    NodeParameter<double> blackGain;
    NodeParameter<double> whiteGain;
    NodeParameter<bool> convertToVideo;
    bool tableDirty = true;
    Table table{};
};
