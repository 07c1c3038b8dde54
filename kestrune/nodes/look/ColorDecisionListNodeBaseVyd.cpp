/*
 * Handles the grade as three text triplets of slope, offset and power. Each triplet message is
 * parsed, checked and stored, and it marks the tables dirty when the value changes. generateLut
 * then limits and inverts the values per channel before fillChannel. gradeMessages reports the
 * stored values as they were sent.
 */
#include "nodes/look/ColorDecisionListNodeBaseVyd.h"

#include <boost/any.hpp>

#include <algorithm>
#include <cmath>

#include "nodes/look/LookArithmetic.h"

ColorDecisionListNodeBaseVyd::ColorDecisionListNodeBaseVyd(ParameterList& list,
                                                           const ElementIdHashedString& id)
    : ColorDecisionListGrade(list, id, LookParameterTables::colorDecisionListVyd()) {
    declareTriplet("setRgbSlope", slope);
    declareTriplet("setRgbOffset", offset);
    declareTriplet("setRgbPower", power);
}

void ColorDecisionListNodeBaseVyd::declareTriplet(const char* name, Rgb& target) {
    declare(name, MessageTypeString,
            [this, &target](const NamedValue& message, Node::MsgResult& result) {
                const std::string& text = boost::any_cast<const std::string&>(message.value);
                const std::vector<double> numbers = readBlankSeparatedNumbers(text);
                // Only the first three numbers count: "1 2 3 4" sets 1, 2 and 3, while a text with
                // fewer than three numbers, such as "1 2", is refused.
                const bool finite = numbers.size() >= 3 && std::isfinite(numbers[0]) &&
                                    std::isfinite(numbers[1]) && std::isfinite(numbers[2]);
                if (!finite) {
                    result.setError(Node::Failed,
                                    "%s: cannot process message: %s needs three finite numbers, "
                                    "not '%s'",
                                    nodeId().toString().c_str(), message.name.c_str(),
                                    text.c_str());
                    return false;
                }
                const Rgb values{{numbers[0], numbers[1], numbers[2]}};
                // Resending the same triplet reports no change and leaves the tables as they are.
                if (values == target) {
                    return false;
                }
                target = values;
                lutDirty = true;
                return true;
            });
}

void ColorDecisionListNodeBaseVyd::generateLut() {
    for (uint32_t c = 0; c < 3; ++c) {
        double s = slope[c];
        double o = offset[c];
        double p = power[c];
        // The limits apply only to the copies used for the table, not to the stored grade. For
        // example, offset 0.8 becomes 0.5, and power 0.25 is clamped to 0.5 and then inverted to
        // 2.
        if (clampGrade) {
            o = std::min(std::max(o, -0.5), 0.5);
            s = std::min(std::max(s, 0.5), 2.0);
            p = std::min(std::max(p, 0.5), 2.0);
            if (invertPower) {
                p = std::min(std::max(1.0 / p, 0.5), 2.0);
            }
        } else if (invertPower) {
            // Without clamping, the power is only inverted: power 4 gives 0.25.
            p = 1.0 / p;
        }
        fillChannel(c, s, o, p);
    }
}

std::vector<NamedValue> ColorDecisionListNodeBaseVyd::gradeMessages() const {
    return {NamedValue("setRgbSlope", formatTriplet(slope[0], slope[1], slope[2])),
            NamedValue("setRgbOffset", formatTriplet(offset[0], offset[1], offset[2])),
            NamedValue("setRgbPower", formatTriplet(power[0], power[1], power[2]))};
}
