#pragma once

#include <string>

#include "framework/NodeParameter.h"

// The parameters of "Bayering": the pattern as received, and a gain and an
// offset for the green sample of each pattern row (R-G for the first row, B-G
// for the second).
class BayeringNodeBase {
public:
    BayeringNodeBase(ParameterList& list, const ElementIdHashedString& id);
    virtual ~BayeringNodeBase() = default;

    // Set by every accepted change; the node clears it when it took the values.
    bool changed = true;
    ElementIdHashedString nodeId;
    NodeParameter<std::string> Pattern;
    NodeParameter<double> redGreenGain;
    NodeParameter<int> redGreenOffset;
    NodeParameter<double> blueGreenGain;
    NodeParameter<int> blueGreenOffset;
};
