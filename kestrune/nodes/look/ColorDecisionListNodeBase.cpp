/*
 * Binds the nine slope, offset and power values of the grade to double parameters. The constructor
 * reads each default from the table and declares it, generateLut passes each channel's three
 * values to fillChannel, and gradeMessages reports them under the same nine names.
 */
#include "nodes/look/ColorDecisionListNodeBase.h"

ColorDecisionListNodeBase::ColorDecisionListNodeBase(ParameterList& list,
                                                     const ElementIdHashedString& id)
    : ColorDecisionListGrade(list, id, LookParameterTables::colorDecisionList()) {
    const char* const names[3][3] = {{"redSlope", "greenSlope", "blueSlope"},
                                     {"redOffset", "greenOffset", "blueOffset"},
                                     {"redPower", "greenPower", "bluePower"}};
    // Names and grade rows share one order, so names[g][c] fills component c of slope, offset or
    // power: names[2][1], "greenPower", fills power[1].
    Rgb* const grade[3] = {&slope, &offset, &power};
    for (size_t g = 0; g < 3; ++g) {
        for (size_t c = 0; c < 3; ++c) {
            double& value = (*grade[g])[c];
            ErrorValue read =
                readParameterText(LookParameterTables::entry(table_, names[g][c]), &value);
            if (read.isError()) {
                // A default that fails to read ends construction here, before the remaining values
                // are declared.
                throw read;
            }
            declareValue(names[g][c], value);
        }
    }
}

void ColorDecisionListNodeBase::generateLut() {
    for (uint32_t c = 0; c < 3; ++c) {
        fillChannel(c, slope[c], offset[c], power[c]);
    }
}

std::vector<NamedValue> ColorDecisionListNodeBase::gradeMessages() const {
    return {NamedValue("redSlope", slope[0]),     NamedValue("greenSlope", slope[1]),
            NamedValue("blueSlope", slope[2]),    NamedValue("redOffset", offset[0]),
            NamedValue("greenOffset", offset[1]), NamedValue("blueOffset", offset[2]),
            NamedValue("redPower", power[0]),     NamedValue("greenPower", power[1]),
            NamedValue("bluePower", power[2])};
}
