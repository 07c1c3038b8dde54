/*
 * Constructs the parameter bases of the per-pixel colour nodes and the helpers they share. Each
 * constructor registers its parameters with the node's list under one or more message names and a
 * starting value, adds a finiteness check on most double parameters, and hands them to answers.
 * Some bases also attach change callbacks that only raise a flag, gainsChanged or tableDirty, and
 * leave the costly work to the node or to updateLut. The Bayer helpers turn a pattern string into
 * per-site gains. The video curve helpers find where the curve's two segments meet and fill the
 * 65536-entry table.
 */
#include "nodes/color/ColorNodeBases.h"

#include <boost/any.hpp>

#include <cmath>

#include "nodes/color/ColorArithmetic.h"

ColorBalanceNodeBase::ColorBalanceNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Named),
      redGain(list, {"setColorBalanceRed", "red"}, "1.0", finiteValue(id, "setColorBalanceRed")),
      greenGain(list, {"setColorBalanceGreen", "green"}, "1.0",
                finiteValue(id, "setColorBalanceGreen")),
      blueGain(list, {"setColorBalanceBlue", "blue"}, "1.0",
               finiteValue(id, "setColorBalanceBlue")),
      imageDataOffset(list, "setImageDataOffsetValue", "0") {
    // Only the gains affect the site gains, so the offset raises no flag.
    for (NodeParameter<double>* gainParameter : {&redGain, &greenGain, &blueGain}) {
        gainParameter->whenChanged([this] { gainsChanged = true; });
    }
    answers({&redGain, &greenGain, &blueGain, &imageDataOffset});
}

BayerColorBalanceNodeBase::BayerColorBalanceNodeBase(ParameterList& list,
                                                     const ElementIdHashedString& id)
    : ColorBalanceNodeBase(list, id),
      bayerPattern(
          list, "bayerPattern", MessageTypeString, {"", "RGGB"},
          [this](const NamedValue& message, Node::MsgResult&) {
              // The any_cast throws boost::bad_any_cast when the message value is not a
              // std::string.
              const std::string received =
                  upperCasePattern(boost::any_cast<const std::string&>(message.value));
              // Compared after upper-casing, so "rggb" arriving after "RGGB" returns false,
              // meaning no change.
              if (received == pattern_) {
                  return false;
              }
              pattern_ = received;
              return true;
          },
          true, bayerPatternNames()) {}

std::string upperCasePattern(std::string text) {
    for (char& c : text) {
        // Only ASCII a to z are changed and no locale is consulted; every other byte stays as it
        // is.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

const std::vector<std::string>& bayerPatternNames() {
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const std::vector<std::string> names{"GRBG", "GBRG", "RGGB", "BGGR"};
    return names;
}

BayerSiteGains bayerSiteGains(const std::string& pattern, double red, double green, double blue) {
    BayerSiteGains table{};
    int counts[3] = {0, 0, 0};
    // Only the first four characters are read, so "RGGBX" yields the same table as "RGGB".
    for (size_t i = 0; i < 4; ++i) {
        // A shorter pattern such as "RGG" fails at i = 3, reporting specifier 4 as missing.
        if (i >= pattern.size()) {
            throw ErrorValue(
                "invalid bayer pattern '%s' (color specifier %zu is missing, must bei R,G or B",
                pattern.c_str(), i + 1);
        }
        double gain;
        switch (pattern[i]) {
            case 'R':
                gain = red;
                ++counts[0];
                break;
            case 'G':
                gain = green;
                ++counts[1];
                break;
            case 'B':
                gain = blue;
                ++counts[2];
                break;
            default:
                throw ErrorValue(
                    "invalid bayer pattern '%s' (color specifier '%c' is not allowed, must bei R,G "
                    "or B",
                    pattern.c_str(), pattern[i]);
        }
        // Sites fill row by row: i = 0, 1, 2, 3 go to [0][0], [0][1], [1][0], [1][1], so "GRBG"
        // gives {{green, red}, {blue, green}}.
        table[i / 2][i % 2] = gain;
    }
    // Checked after the loop, so a bad letter is reported before a bad count; "RRGB" has only
    // valid letters but counts 2, 1, 1 and fails here.
    if (counts[0] != 1 || counts[1] != 2 || counts[2] != 1) {
        throw ErrorValue("invalid bayer pattern '%s' (incorrect color counts)", pattern.c_str());
    }
    return table;
}

GainNodeBase::GainNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      gain(list, {"setGain", "gain"}, {"1.0", "0.0"}, finiteValue(id, "setGain")),
      imageDataOffset(list, "setImageDataOffsetValue", "0") {
    answers({&gain, &imageDataOffset});
}

ColorOffsetNodeBase::ColorOffsetNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Named),
      allOffsets(list, {kAllOffsetsMessage, "offset"}, MessageTypeInt, "0",
                 [this](const NamedValue& message, Node::MsgResult&) {
                     const int value = boost::any_cast<const int&>(message.value);
                     // Returns false only when all three already hold the value: with offsets 5,
                     // 0, 0, a message of 5 still sets green and blue to 5.
                     if (redOffset == value && greenOffset == value && blueOffset == value) {
                         return false;
                     }
                     redOffset = value;
                     greenOffset = value;
                     blueOffset = value;
                     return true;
                 }),
      redOffset(list, {"setRedColorOffset", "redOffset"}, "0"),
      greenOffset(list, {"setGreenColorOffset", "greenOffset"}, "0"),
      blueOffset(list, {"setBlueColorOffset", "blueOffset"}, "0") {
    answers({&allOffsets, &redOffset, &greenOffset, &blueOffset});
}

BrightnessNodeBase::BrightnessNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      brightness(list, {"setBrightness", "brightness"}, "1.0", finiteValue(id, "setBrightness")),
      imageDataOffset(list, "setImageDataOffsetValue", "0") {
    answers({&brightness, &imageDataOffset});
}

SaturationNodeBase::SaturationNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      saturation(list, {"setSaturation", "saturation"}, "1.0", finiteValue(id, "setSaturation")) {
    answers({&saturation});
}

MonochromeNodeBase::MonochromeNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      weightRed(list, {"setMonochromeWeightRed", "redWeight"}, "0.2126",
                finiteValue(id, "setMonochromeWeightRed")),
      weightGreen(list, {"setMonochromeWeightGreen", "greenWeight"}, "0.7152",
                  finiteValue(id, "setMonochromeWeightGreen")),
      weightBlue(list, {"setMonochromeWeightBlue", "blueWeight"}, "0.0722",
                 finiteValue(id, "setMonochromeWeightBlue")),
      normalize(list, {"setNormalizeCoeffSum", "normalizeCoeffSum"}, "true") {
    answers({&weightRed, &weightGreen, &weightBlue, &normalize});
}

ColorTemperatureNodeBase::ColorTemperatureNodeBase(ParameterList& list,
                                                   const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      temperature(list, {"setColorTemperature", "colorTemperature"}, "3200.0",
                  finiteValue(id, "setColorTemperature")),
      imageDataOffset(list, "setImageDataOffsetValue", "0") {
    // The result is discarded, so a failure for the starting 3200.0 does not stop construction;
    // updateFactors throws instead.
    ErrorValue converted;
    static_cast<void>(colorTemperatureToGains(converted, factors, temperature));
    answers({&temperature, &imageDataOffset});
}

void ColorTemperatureNodeBase::updateFactors() {
    ErrorValue result;
    // The error written into result is the value that gets thrown.
    if (colorTemperatureToGains(result, factors, temperature).isError()) {
        throw result;
    }
}

GammaNodeBase::GammaNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      gamma(list, {"setGamma", "gamma"}, "1.0", finiteValue(id, "setGamma")) {
    answers({&gamma});
}

HighlightDesaturationNodeBase::HighlightDesaturationNodeBase(ParameterList& list,
                                                             const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      darkThreshold(list, "setDarkThreshold", "0.0", finiteValue(id, "setDarkThreshold")),
      lowThreshold(list, "setLowThreshold", "0.05", finiteValue(id, "setLowThreshold")),
      midThreshold(list, "setMidThreshold", "0.85", finiteValue(id, "setMidThreshold")),
      highThreshold(list, "setHighThreshold", {"0.95", "0.9"},
                    finiteValue(id, "setHighThreshold")) {
    answers({&darkThreshold, &lowThreshold, &midThreshold, &highThreshold});
}

VideoCurveNodeBase::VideoCurveNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      gamma(list, {"setGamma", "gamma"}, "0.45", finiteValue(id, "setGamma")),
      blackGain(list, {"setBlackGain", "blackGain"}, "4.5", finiteValue(id, "setBlackGain")),
      whiteGain(list, {"setWhiteGain", "whiteGain"}, "1.099", finiteValue(id, "setWhiteGain")),
      convertToVideo(list, {"setConvertToVideo", "convertToVideo"}, "true") {
    // Any curve parameter marks the table stale; the table itself waits for the next updateLut.
    gamma.whenChanged([this] { tableDirty = true; });
    blackGain.whenChanged([this] { tableDirty = true; });
    whiteGain.whenChanged([this] { tableDirty = true; });
    convertToVideo.whenChanged([this] { tableDirty = true; });
    answers({&gamma, &blackGain, &whiteGain, &convertToVideo});
}

VideoCurveNodeBase::CurveParameters VideoCurveNodeBase::computeCurveParameters(double gamma,
                                                                               double blackGain,
                                                                               double whiteGain) {
    // Equal slopes, a = g·w·x0^(g−1), give x0, and equal values, a·x0 = w·x0^g − c, give c. With
    // the defaults g = 0.45, a = 4.5 and w = 1.099, this yields x0 ≈ 0.018, c ≈ 0.099 and a level
    // a·x0 ≈ 0.081.
    const double x0 = std::pow(blackGain / (gamma * whiteGain), 1.0 / (gamma - 1.0));
    const double c = whiteGain * std::pow(x0, gamma) - blackGain * x0;
    return CurveParameters{x0, c, blackGain * x0};
}

void VideoCurveNodeBase::updateLut() {
    // Returns at once while no parameter has changed since the last fill.
    if (!tableDirty) {
        return;
    }
    const double g = gamma;
    const double a = blackGain;
    const double w = whiteGain;
    const CurveParameters curve = computeCurveParameters(g, a, w);
    for (int i = 0; i < 65536; ++i) {
        // i = 65535 gives x = 1, so the table covers the whole 16-bit input range.
        const double x = i / 65535.0;
        double y;
        if (convertToVideo) {
            // Below the break point the linear segment applies: with the defaults, x = 0.01 gives
            // 4.5·0.01 = 0.045.
            y = x <= curve.breakPoint ? a * x : w * std::pow(x, g) - curve.offset;
        } else {
            // The inverse curve: a level up to y0 is divided by a, and a higher level goes through
            // the inverse power.
            y = x <= curve.breakPointLevel ? x / a : std::pow((x + curve.offset) / w, 1.0 / g);
        }
        // Undefined curve parameters give NaN, which the rounding rule maps to 0.
        table[static_cast<size_t>(i)] = roundTo16(y * 65535.0);
    }
    // Cleared only after every entry is written.
    tableDirty = false;
}
