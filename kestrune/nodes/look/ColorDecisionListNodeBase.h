#pragma once

#include "nodes/look/ColorDecisionListGrade.h"

// "ColorDecisionList": slope, offset and power as nine double messages
// ("redSlope" .. "bluePower"); the tables follow the grade as given.
class ColorDecisionListNodeBase : public ColorDecisionListGrade {
public:
    ColorDecisionListNodeBase(ParameterList& list, const ElementIdHashedString& id);

    void generateLut() override;
    // The nine values as doubles, as they are declared.
    std::vector<NamedValue> gradeMessages() const override;
};
