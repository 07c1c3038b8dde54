/*
 * Builds the parameter tables of the look nodes, each a list of named, typed messages whose
 * defaults are written as text. Each table is a function-local static, built once on its first
 * call and returned by reference, so the entries and default texts handed out stay valid for the
 * life of the program. entry and defaultText look names up in whichever table they are given.
 */
#include "nodes/look/LookParameterTables.h"

#include "core/ErrorValue.h"

namespace LookParameterTables {

namespace {

// The three helpers differ only in the type tag attached to the text value.
NodeMessage text(const char* name, const char* value) {
    return NodeMessage(name, MessageTypeString, value);
}
NodeMessage real(const char* name, const char* value) {
    return NodeMessage(name, MessageTypeDouble, value);
}
NodeMessage integer(const char* name, const char* value) {
    return NodeMessage(name, MessageTypeInt, value);
}

// The rows from "redSaturation" on, which both decision list types share.
Table withGradeTail(Table table) {
    const Table tail{
        real("redSaturation", "0.2126"),
        real("greenSaturation", "0.7152"),
        real("blueSaturation", "0.0722"),
        real("saturationParameter", "1.0"),
        NodeMessage("applySaturation", MessageTypeBool, "false"),
        text("sourceMode", "Node"),
        integer("globalOffset", "0"),
        text("cdlFile", ""),
    };
    // The tail goes after the table's own rows. The decision list table ends up with 9 + 8 = 17
    // rows, and the Vyd table with 3 + 8 = 11.
    table.insert(table.end(), tail.begin(), tail.end());
    return table;
}

}  // namespace

const Table& colorDecisionList() {
    // Rows are listed in the order the constructor reads them, slopes, then offsets, then powers.
    static const Table table = withGradeTail({
        real("redSlope", "1.0"),
        real("greenSlope", "1.0"),
        real("blueSlope", "1.0"),
        real("redOffset", "0.0"),
        real("greenOffset", "0.0"),
        real("blueOffset", "0.0"),
        real("redPower", "1.0"),
        real("greenPower", "1.0"),
        real("bluePower", "1.0"),
    });
    return table;
}

const Table& colorDecisionListVyd() {
    // Slope and power default to the identity grade: every graph sends the
    // defaults, and "0.0 0.0 0.0" would darken each image it runs.
    static const Table table = withGradeTail({
        text("setRgbSlope", "1.0 1.0 1.0"),
        text("setRgbOffset", "0.0 0.0 0.0"),
        text("setRgbPower", "1.0 1.0 1.0"),
    });
    return table;
}

const Table& printerLights() {
    static const Table table{
        real("setPrinterPointsRed", "0.0"),  real("setPrinterPointsGreen", "0.0"),
        real("setPrinterPointsBlue", "0.0"), text("setPrinterPointsTriplet", "0.0 0.0 0.0"),
        text("sourceMode", "Node"),          text("scaling", "PrinterPoints"),
    };
    return table;
}

const Table& toneMapLut() {
    static const Table table{
        text("mode", "CameraDefault"),
        integer("Asa", "800"),
        text("LutFile", ""),
    };
    return table;
}

const NodeMessage& entry(const Table& table, const std::string& name) {
    return parameterTableEntry(table, name);
}

// Returns a reference into the table's row, which is valid as long as that table lives.
const std::string& defaultText(const Table& table, const std::string& name) {
    return entry(table, name).text;
}

}  // namespace LookParameterTables
