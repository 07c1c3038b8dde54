#pragma once

#include <cstdint>

#include "framework/NodeParameter.h"

// The parameters of "BayerProxy": the method (0 "NN", 1 "reduce", 2
// "filter") and the factor, at least 1.
class BayerProxyNodeBase {
public:
    BayerProxyNodeBase(ParameterList& list, const ElementIdHashedString& id);
    virtual ~BayerProxyNodeBase() = default;

    bool changed = true;
    int32_t method = 0;
    ElementIdHashedString nodeId;
    NodeCustomParameter methodParameter;
    NodeParameter<int> factor;
};
