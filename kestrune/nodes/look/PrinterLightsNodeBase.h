#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "nodes/color/ColorParameterBase.h"
#include "nodes/look/LookCustomParameters.h"

// "PrinterLights": the printer points of red, green and blue, the scaling
// that turns them into 16-bit offsets and the source mode (kept, but the
// offsets always follow the points). A changed point or scaling sets
// valuesChanged; the node recomputes the offsets before its next frame.
class PrinterLightsNodeBase : public ColorParameterBase {
public:
    enum Scaling : int32_t { ScalingPrinterPoints = 0, ScalingPrinterLights = 1 };
    static constexpr double kPointFactor = 800.0;
    static constexpr double kLightFactor = 65535.0;
    // Offsets beyond the sample range act like the range's ends.
    static constexpr double kOffsetLimit = 65535.0;

    PrinterLightsNodeBase(ParameterList& list, const ElementIdHashedString& id);

    // The base's own answer: return type 1 for a name it does not know.
    Node::MsgResult parseMessage(const NamedValue& message) { return receiveMsg(message); }
    // point x factor, limited to +-65535, rounded half to even.
    static int32_t offsetFor(double point, double factor);
    // When valuesChanged: the offsets of the points under the scaling, then
    // valuesChanged cleared. False, everything kept, for an unknown scaling.
    bool updateOffsetsIfChanged();

    int32_t sourceMode = 0;
    // Starts at "PrinterLights", whatever the declared default.
    int32_t scaling = ScalingPrinterLights;
    bool valuesChanged = false;
    std::array<double, 3> printerPoints{{0.0, 0.0, 0.0}};
    std::array<int32_t, 3> offsets{{0, 0, 0}};

private:
    void declare(const char* name, uint32_t type, NodeCustomParameter::Handler handler);
    void declarePoint(const char* name, double& target);

    LookCustomParameters custom_;
};
