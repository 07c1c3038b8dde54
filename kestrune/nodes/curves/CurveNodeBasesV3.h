#pragma once

#include <string>

#include "core/ErrorValue.h"
#include "core/ZMlut.h"
#include "framework/Node.h"
#include "nodes/curves/CurveNodeBases.h"

class LogKv3NodeBase : public CurveNodeBase {
public:
    LogKv3NodeBase(ParameterList& list, const ElementIdHashedString& id);
    void generateLut();
    const LutGenerator::Table& getLut() const { return generator.getLut(); }
    LogKv3Parameters customParameters() const;

    NodeParameter<std::string> preset{list_, "preset", defaultOf("preset"), {}, {"Torva", "free"}};
    NodeParameter<double> nominalSpeed{list_, "nominalSpeed", defaultOf("nominalSpeed")};
    NodeParameter<double> blackSignal{list_, "blackSignal", defaultOf("blackSignal")};
    NodeParameter<double> midGraySignal{list_, "midGraySignal", defaultOf("midGraySignal")};
    NodeParameter<double> encodingOffset{list_, "encodingOffset", defaultOf("encodingOffset")};
    NodeParameter<double> encodingGain{list_, "encodingGain", defaultOf("encodingGain")};
    NodeParameter<double> encodingBlack{list_, "encodingBlack", defaultOf("encodingBlack")};
    NodeParameter<double> cutPoint{list_, "cutPoint", defaultOf("cutPoint")};
    NodeParameter<double> Asa{list_, "Asa", defaultOf("Asa")};
    NodeParameter<int> maxValue{list_, "maxValue", defaultOf("maxValue")};

protected:
    LogKv3Generator generator;
};

class GammaCurveV3NodeBase : public CurveNodeBase {
public:
    GammaCurveV3NodeBase(ParameterList& list, const ElementIdHashedString& id);
    // "free" needs a finite power of at least 1 and a finite offset above 0.
    void generateLut();
    const LutGenerator::Table& getLut() const { return generator.getLut(); }

    NodeParameter<std::string> colorSpace{
        list_, "colorSpace", defaultOf("colorSpace"), {}, {"ITU709", "P3", "free"}};
    NodeParameter<int> maxValue{list_, "maxValue", defaultOf("maxValue")};
    NodeParameter<double> power{list_, "power", defaultOf("power")};
    NodeParameter<double> offset{list_, "offset", defaultOf("offset")};

protected:
    GammaCurveV3Generator generator;
};

// The version-3 tone map with its look tables. Unlike the other bases it
// regenerates at once, after every message that leaves the table dirty, so
// that its display table is current when the message returns.
class ToneMapCurveV3NodeBase : public CurveNodeBase {
public:
    using Table = LutGenerator::Table;
    // The code of the soft failure: a "Look" tone map without any table yet.
    static constexpr int32_t kInsufficientData = 1;

    ToneMapCurveV3NodeBase(ParameterList& list, const ElementIdHashedString& id);
    virtual ~ToneMapCurveV3NodeBase() = default;

    // The nodes publish the display table here; true after a successful
    // regeneration, false after a failed one. Throws ErrorValue.
    virtual void publishDisplayLut(bool valid) = 0;

    // "insufficient data to generate lut" (code 1) while "Look" has neither a
    // file nor table data; otherwise the failure of generateLut, or success.
    ErrorValue tryGenerateLut();
    void generateLut();
    // lookTable12 := sourceLookTable as 4096 entries of 12 bits; throws ErrorValue.
    void adjustLookTable();
    // The regeneration after a message: `result` is the message's answer.
    void regenerateAfterMessage(Node::MsgResult& result);

    const Table& getLut() const { return generator.getLut(); }
    const Table& getToneLut() const { return generator.getToneLut(); }
    // The built-in "LCC" look table: 4096 12-bit entries.
    static const Table& builtinLccTable();

    NodeParameter<std::string> preset{list_, "preset", defaultOf("preset"), {}, {"Torva", "free"}};
    NodeParameter<double> knee{list_, "knee", defaultOf("knee")};
    NodeParameter<double> shoulder{list_, "shoulder", defaultOf("shoulder")};
    NodeParameter<double> nominalSpeed{list_, "nominalSpeed", defaultOf("nominalSpeed")};
    NodeParameter<double> blackSignal{list_, "blackSignal", defaultOf("blackSignal")};
    NodeParameter<double> midGraySignal{list_, "midGraySignal", defaultOf("midGraySignal")};
    NodeParameter<double> encodingOffset{list_, "encodingOffset", defaultOf("encodingOffset")};
    NodeParameter<double> encodingGain{list_, "encodingGain", defaultOf("encodingGain")};
    NodeParameter<double> encodingBlack{list_, "encodingBlack", defaultOf("encodingBlack")};
    NodeParameter<double> cutPoint{list_, "cutPoint", defaultOf("cutPoint")};
    NodeParameter<int> Asa{list_, "Asa", defaultOf("Asa")};
    NodeParameter<std::string> toneMapping{
        list_, "toneMapping", defaultOf("toneMapping"), {}, {"Camera", "LCC", "Look"}};
    NodeParameter<std::string> lookLut{list_, "lookLut", defaultOf("lookLut")};
    NodeCustomParameter lookLutData{list_, "lookLutData", MessageTypeCustom,
                                    defaultOf("lookLutData"),
                                    [this](const NamedValue& message, Node::MsgResult& result) {
                                        return receiveLookLutData(message, result);
                                    }};
    NodeParameter<int> maxValue{list_, "maxValue", defaultOf("maxValue")};

    LogKv3Parameters customParameters() const;

    Table sourceLookTable{0, 0};
    Table lookTable12{0, 0};
    Table lccTable{0, 0};
    bool lutUploadDirty = true;
    bool displayLutDirty = true;
    int WhichLutToDisplay = 0;

protected:
    ToneMapCurveV3Generator generator;

private:
    bool receiveLookLutData(const NamedValue& message, Node::MsgResult& result);
    // Runs the regeneration; on success the display table is published.
    ErrorValue regenerateAndPublish();

    // The table data before the last "lookLutData", put back when the new data
    // gives no tone map.
    Table previousLookTable_{0, 0};
    bool lookTableReplaced_ = false;
};

// Puts the tone table as "lutForDisplay" (saved) on the node's channel, or an
// empty table when it is not valid; throws ErrorValue.
void publishToneTable(Node& node, const ToneMapCurveV3NodeBase::Table& toneTable, bool valid);
