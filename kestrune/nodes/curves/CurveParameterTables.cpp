/*
 * Builds the default-message table of each curve node type once, as a function-local static on its
 * first call, and hands it out by reference for the rest of the program. Small helpers make typed
 * messages whose value is always text: doubles through "%f", ints through "%d". The three v3
 * tables that carry the LogK v3 encoding splice in one shared block with joined. withThreading
 * appends the same three threading messages to the end of every table. entry and defaultText read
 * these tables by name.
 */
#include "nodes/curves/CurveParameterTables.h"

#include <initializer_list>

#include "core/ErrorValue.h"
#include "nodes/curves/CurveMath.h"

namespace CurveParameterTables {

namespace {

NodeMessage text(const char* name, const char* value) {
    return NodeMessage(name, MessageTypeString, value);
}
NodeMessage real(const char* name, double value) {
    // The value is the "%f" text, so with a printf-style formatter 2.0 becomes "2.000000" and
    // digits past the sixth decimal are lost.
    return NodeMessage(name, MessageTypeDouble, formatString("%f", value));
}
NodeMessage integer(const char* name, int value) {
    return NodeMessage(name, MessageTypeInt, formatString("%d", value));
}

// The rows in order, one part after the other.
Table joined(std::initializer_list<Table> parts) {
    Table all;
    for (const Table& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The LogK v3 encoding of the Torva preset, as every v3 curve takes it.
Table logKv3Encoding() {
    return {
        real("nominalSpeed", logKv3ParametersTorva.nominalSpeed),
        real("blackSignal", logKv3ParametersTorva.blackSignal),
        real("midGraySignal", logKv3ParametersTorva.midGraySignal),
        real("encodingGain", logKv3ParametersTorva.encodingGain),
        real("encodingOffset", logKv3ParametersTorva.encodingOffset),
        real("encodingBlack", logKv3ParametersTorva.encodingBlack),
        real("cutPoint", logKv3ParametersTorva.cutPoint),
    };
}

// Takes the table by value and appends, so it must wrap the finished list for the threading
// messages to come last.
Table withThreading(Table table) {
    table.push_back(integer("setNumCpuThreads", 1));
    table.push_back(text("setThreadingModel", "default"));
    table.push_back(text("setThreadingGroupId", "default"));
    return table;
}

}  // namespace

const Table& logK() {
    // Built on the first call only; C++ runs a local static's initialiser once, even under
    // concurrent first calls. Asa defaults to the record's nominal speed, as a double.
    static const Table table = withThreading({
        text("preset", "Torva"),
        real("nominalSpeed", logKParametersTorva.nominalSpeed),
        real("blackSignal", logKParametersTorva.blackSignal),
        real("midGraySignal", logKParametersTorva.midGraySignal),
        real("encodingGain", logKParametersTorva.encodingGain),
        real("encodingOffset", logKParametersTorva.encodingOffset),
        real("blackOffset", logKParametersTorva.blackOffset),
        real("Asa", logKParametersTorva.nominalSpeed),
        integer("maxValue", 65535),
    });
    return table;
}

const Table& logKv3() {
    static const Table table = withThreading(joined({
        {text("preset", "Torva")},
        logKv3Encoding(),
        {real("Asa", logKv3ParametersTorva.nominalSpeed), integer("maxValue", 65535)},
    }));
    return table;
}

const Table& toneMapCurve() {
    static const Table table = withThreading({
        text("preset", "Torva"),
        real("gamma", 1.0),
        real("knee", 1.0),
        real("roll", 1.0),
        integer("maxValue", 65535),
    });
    return table;
}

const Table& toneMapCurveV3() {
    // Unlike logKv3 and camera2VideoCurveV3, Asa here is the int 400 rather than the record's
    // nominal speed, and lookLutData is a custom message with empty text.
    static const Table table = withThreading(joined({
        {text("preset", "Torva"), real("knee", 1.0), real("shoulder", 2.0)},
        logKv3Encoding(),
        {
            integer("Asa", 400),
            text("toneMapping", "Camera"),
            text("lookLut", ""),
            NodeMessage("lookLutData", MessageTypeCustom, ""),
            integer("maxValue", 65535),
        },
    }));
    return table;
}

const Table& gammaCurveV3() {
    static const Table table = withThreading({
        text("colorSpace", "ITU709"),
        integer("maxValue", 65535),
        real("power", 1.0),
        real("offset", 1.0),
    });
    return table;
}

// Carries logK's names plus gamma, knee, roll and lutBitDepth, but here blackOffset comes before
// blackSignal.
const Table& camera2VideoCurve() {
    static const Table table = withThreading({
        text("preset", "Torva"),
        real("nominalSpeed", logKParametersTorva.nominalSpeed),
        real("blackOffset", logKParametersTorva.blackOffset),
        real("blackSignal", logKParametersTorva.blackSignal),
        real("midGraySignal", logKParametersTorva.midGraySignal),
        real("encodingGain", logKParametersTorva.encodingGain),
        real("encodingOffset", logKParametersTorva.encodingOffset),
        real("Asa", logKParametersTorva.nominalSpeed),
        real("gamma", 1.0),
        real("knee", 1.0),
        real("roll", 1.0),
        integer("maxValue", 65535),
        integer("lutBitDepth", 16),
    });
    return table;
}

const Table& camera2VideoCurveV3() {
    static const Table table = withThreading(joined({
        {text("preset", "Torva")},
        logKv3Encoding(),
        {
            real("Asa", logKv3ParametersTorva.nominalSpeed),
            real("knee", 1.0),
            real("shoulder", 2.0),
            integer("maxValue", 65535),
            integer("lutBitDepth", 16),
        },
    }));
    return table;
}

const Table& qLut() {
    // Seven strictly rising points ending at 65535, and an empty levels text.
    static const Table table = withThreading({
        text("setQuantizationPoints", "1023,2047,4095,8191,16383,32767,65535"),
        text("setQuantizationLevels", ""),
    });
    return table;
}

const NodeMessage& entry(const Table& table, const std::string& name) {
    return parameterTableEntry(table, name);
}

// The reference points into the entry of the table, so it stays valid as long as the table does,
// which for these static tables is the whole program.
const std::string& defaultText(const Table& table, const std::string& name) {
    return entry(table, name).text;
}

}  // namespace CurveParameterTables
