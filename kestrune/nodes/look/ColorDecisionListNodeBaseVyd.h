#pragma once

#include "nodes/look/ColorDecisionListGrade.h"

// "ColorDecisionListVyd": slope, offset and power as text triplets
// ("setRgbSlope", "setRgbOffset", "setRgbPower"). The tables use the grade
// clamped to fixed bounds and the reciprocal of the power; the stored and
// announced grade stays as sent.
class ColorDecisionListNodeBaseVyd : public ColorDecisionListGrade {
public:
    ColorDecisionListNodeBaseVyd(ParameterList& list, const ElementIdHashedString& id);

    void generateLut() override;
    // The three triplets as texts ("1 1 1").
    std::vector<NamedValue> gradeMessages() const override;

    bool clampGrade = true;
    bool invertPower = true;

private:
    void declareTriplet(const char* name, Rgb& target);
};
