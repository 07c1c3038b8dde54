/*
 * Declares the printer-lights parameters and holds the points, the scaling and the offsets that
 * the CPU node reads. The constructor reads the three default points from the table, derives the
 * first offsets with the point factor, and registers handlers for the source mode, each point, the
 * triplet and the scaling. The point, triplet and scaling handlers set valuesChanged.
 * updateOffsetsIfChanged later turns the points into offsets under the current scaling and clears
 * that flag.
 */
#include "nodes/look/PrinterLightsNodeBase.h"

#include <boost/any.hpp>

#include <algorithm>
#include <cmath>

#include "nodes/look/LookArithmetic.h"
#include "nodes/look/LookParameterTables.h"

namespace {

const LookParameterTables::Table& table() {
    return LookParameterTables::printerLights();
}

}  // namespace

PrinterLightsNodeBase::PrinterLightsNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Named), custom_(list, table()) {
    const char* const names[3] = {"setPrinterPointsRed", "setPrinterPointsGreen",
                                  "setPrinterPointsBlue"};
    for (size_t c = 0; c < 3; ++c) {
        const ErrorValue read =
            readParameterText(LookParameterTables::entry(table(), names[c]), &printerPoints[c]);
        // A default that cannot be read stops construction with that error.
        if (read.isError()) {
            throw read;
        }
        // These first offsets always use the point factor, whatever the scaling. They stay in
        // place until valuesChanged is set.
        offsets[c] = offsetFor(printerPoints[c], kPointFactor);
    }
    // sourceMode is declared with no change flag, so choosing a source mode never leads to an
    // offset recompute.
    answers({custom_.declareChoice(nodeId(), "sourceMode", "source mode",
                                   LookCustomParameters::sourceModes(), sourceMode, nullptr)});
    for (size_t c = 0; c < 3; ++c) {
        declarePoint(names[c], printerPoints[c]);
    }
    declare("setPrinterPointsTriplet", MessageTypeString,
            [this](const NamedValue& message, Node::MsgResult& result) {
                const std::string& text = boost::any_cast<const std::string&>(message.value);
                const std::vector<double> numbers = readBlankSeparatedNumbers(text);
                // Only the first three numbers are used; any further numbers are ignored.
                if (numbers.size() < 3 || !std::isfinite(numbers[0]) ||
                    !std::isfinite(numbers[1]) || !std::isfinite(numbers[2])) {
                    result.setError(Node::Failed,
                                    "%s: cannot process message: %s needs three finite numbers, "
                                    "not '%s'",
                                    nodeId().toString().c_str(), message.name.c_str(),
                                    text.c_str());
                    return false;
                }
                const std::array<double, 3> points{{numbers[0], numbers[1], numbers[2]}};
                // An unchanged triplet returns false and leaves valuesChanged as it was.
                if (points == printerPoints) {
                    return false;
                }
                printerPoints = points;
                valuesChanged = true;
                return true;
            });
    // Switching the scaling sets valuesChanged, so the offsets are recomputed under the new factor
    // even when the points are unchanged.
    answers({custom_.declareChoice(
        nodeId(), "scaling", "scaling",
        {{"PrinterLights", ScalingPrinterLights}, {"PrinterPoints", ScalingPrinterPoints}}, scaling,
        &valuesChanged)});
}

void PrinterLightsNodeBase::declare(const char* name, uint32_t type,
                                    NodeCustomParameter::Handler handler) {
    answers({custom_.declare(name, type, std::move(handler))});
}

void PrinterLightsNodeBase::declarePoint(const char* name, double& target) {
    answers({custom_.declareFinite(nodeId(), name, target, valuesChanged)});
}

// Example: point 0.5 with factor 800 gives 400. With factor 65535 it gives 32767.5, which rounds
// half to even to 32768. Point 2 with factor 65535 gives 131070, which is limited to 65535.
int32_t PrinterLightsNodeBase::offsetFor(double point, double factor) {
    const double offset = std::min(std::max(point * factor, -kOffsetLimit), kOffsetLimit);
    return static_cast<int32_t>(roundHalfEven(offset));
}

bool PrinterLightsNodeBase::updateOffsetsIfChanged() {
    // When nothing changed, the offsets are left untouched and the call reports success.
    if (!valuesChanged) {
        return true;
    }
    double factor;
    if (scaling == ScalingPrinterLights) {
        factor = kLightFactor;
    } else if (scaling == ScalingPrinterPoints) {
        factor = kPointFactor;
    } else {
        // valuesChanged stays set here, so every later frame tries again and fails until a known
        // scaling arrives.
        return false;
    }
    for (size_t c = 0; c < 3; ++c) {
        offsets[c] = offsetFor(printerPoints[c], factor);
    }
    valuesChanged = false;
    return true;
}
