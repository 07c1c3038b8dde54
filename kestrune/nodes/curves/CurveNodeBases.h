#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/ElementId.h"
#include "framework/NodeParameter.h"
#include "nodes/curves/CurveMath.h"
#include "nodes/curves/CurveParameterTables.h"
#include "nodes/curves/LutGenerators.h"

// What every curve parameter base shares: its parameters live in the node's
// list (named, typed and defaulted by the type's table), a change of any of
// them marks the table dirty, and the node regenerates it before its next
// frame. The bases hold no pixels.
class CurveNodeBase {
public:
    // Set at construction and after every accepted change; the node clears it
    // once the table was generated.
    bool lutDirty = true;

protected:
    CurveNodeBase(ParameterList& list, const CurveParameterTables::Table& table,
                  const ElementIdHashedString& id)
        : list_(list), table_(table), nodeId_(id) {}

    const std::string& defaultOf(const char* name) const {
        return CurveParameterTables::defaultText(table_, name);
    }
    // Each change of one of these sets lutDirty.
    void marksTableDirty(std::initializer_list<NodeParameterBase*> parameters);

    ParameterList& list_;
    const CurveParameterTables::Table& table_;
    ElementIdHashedString nodeId_;
};

// A debug line of the process-wide logger.
void curveDebug(const char* format, ...) KESTRUNE_PRINTF(1, 2);
void curveWarning(const char* format, ...) KESTRUNE_PRINTF(1, 2);
// The exposure index as the version-1 and version-3 log generators take it:
// rounded to single precision; throws ErrorValue when it is not a number
// within float range.
float singlePrecisionAsa(double asa);
// Version-3 curves take 0 (the nominal speed) or an index of at least 1.
void checkVersion3Asa(double asa);

// The version-1 LogK encoding parameters, first in the node's list; the
// record starts as the built-in Torva one.
class LogKEncodingNodeBase : public CurveNodeBase {
public:
    NodeParameter<std::string> preset{
        list_, "preset", defaultOf("preset"), {}, {"Torva", "Q50", "free"}};
    NodeParameter<double> blackOffset{list_, "blackOffset", defaultOf("blackOffset")};
    NodeParameter<double> blackSignal{list_, "blackSignal", defaultOf("blackSignal")};
    NodeParameter<double> nominalSpeed{list_, "nominalSpeed", defaultOf("nominalSpeed")};
    NodeParameter<double> midGraySignal{list_, "midGraySignal", defaultOf("midGraySignal")};
    NodeParameter<double> encodingOffset{list_, "encodingOffset", defaultOf("encodingOffset")};
    NodeParameter<double> encodingGain{list_, "encodingGain", defaultOf("encodingGain")};
    NodeParameter<double> Asa{list_, "Asa", defaultOf("Asa")};

    // The record of the "free" preset.
    LogKParameters customParameters() const;

protected:
    LogKEncodingNodeBase(ParameterList& list, const CurveParameterTables::Table& table,
                         const ElementIdHashedString& id);
};

class LogKNodeBase : public LogKEncodingNodeBase {
public:
    LogKNodeBase(ParameterList& list, const ElementIdHashedString& id);
    // Sets up the generator from the parameters and generates; throws ErrorValue.
    void generateLut();
    const LutGenerator::Table& getLut() const { return generator.getLut(); }

    NodeParameter<int> maxValue{list_, "maxValue", defaultOf("maxValue")};

protected:
    LogKGenerator generator;
};

class ToneMapCurveNodeBase : public CurveNodeBase {
public:
    ToneMapCurveNodeBase(ParameterList& list, const ElementIdHashedString& id);
    void generateLut();
    const LutGenerator::Table& getLut() const { return generator.getLut(); }

    NodeParameter<std::string> preset{
        list_, "preset", defaultOf("preset"), {}, {"Torva", "Q50", "free"}};
    NodeParameter<double> gamma{list_, "gamma", defaultOf("gamma")};
    NodeParameter<double> knee{list_, "knee", defaultOf("knee")};
    NodeParameter<double> roll{list_, "roll", defaultOf("roll")};
    NodeParameter<int> maxValue{list_, "maxValue", defaultOf("maxValue")};

protected:
    ToneMapCurveGenerator generator;
};

// Also the base of "Camera2VideoCurveV3" nodes, which use the version-1 curves.
class Camera2VideoCurveNodeBase : public LogKEncodingNodeBase {
public:
    Camera2VideoCurveNodeBase(ParameterList& list, const ElementIdHashedString& id);
    // The table has 2^lutBitDepth entries, so that the sample shifted down to
    // that depth reads the whole curve.
    void generateLut();
    const LutGenerator::Table& getLut() const { return generator.getLut(); }

    NodeParameter<double> gamma{list_, "gamma", defaultOf("gamma")};
    NodeParameter<double> knee{list_, "knee", defaultOf("knee")};
    NodeParameter<double> roll{list_, "roll", defaultOf("roll")};
    NodeParameter<int> maxValue{list_, "maxValue", defaultOf("maxValue")};
    NodeParameter<int> lutBitDepth{list_, "lutBitDepth", defaultOf("lutBitDepth"),
                                   checkLutBitDepth};

protected:
    static ErrorValue checkLutBitDepth(const int& depth);

    Camera2VideoCurveGenerator generator;
};

// Quantisation tables; the direction is fixed by the node type: 1 quantises
// 16-bit samples to 12 bits, 0 expands them back.
class QLutNodeBase : public CurveNodeBase {
public:
    struct Parsed {
        std::vector<uint32_t> values;
        bool dump = false;
    };

    QLutNodeBase(ParameterList& list, const ElementIdHashedString& id, uint8_t direction);

    // Comma-separated unsigned codes up to 65535, empty pieces skipped, "dump"
    // sets the flag; throws ErrorValue for anything else.
    static Parsed parseParameterString(const std::string& text);

    // Parses both texts and generates; true when either asked for a dump.
    // Throws ErrorValue and keeps the previous table on a failure.
    bool generateLut();
    // The file name of a dump: the points text and the direction.
    std::string dumpFileName() const;
    // Writes the table into the folder the dump switch names; never fails the
    // frame: without the switch, or when the file cannot be made, it warns.
    void dumpTable() const;
    const LutGenerator::Table& getLut() const { return generator.getLut(); }
    uint8_t direction() const { return direction_; }

    NodeParameter<std::string> quantizationPoints{list_, "setQuantizationPoints",
                                                  defaultOf("setQuantizationPoints")};
    NodeParameter<std::string> quantizationLevels{list_, "setQuantizationLevels",
                                                  defaultOf("setQuantizationLevels")};

protected:
    QLutGenerator generator;
    uint8_t direction_;
};

// The name of the environment switch that names the curve dump folder.
const std::string& curveDumpSwitchName();
