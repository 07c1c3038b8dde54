#pragma once

#include <string>

#include "framework/NodeParameter.h"

// The parameters of "BayerPatternColors": the pattern (held normalised) and a
// thread count that splits no work.
class BayerPatternColorsNodeBase {
public:
    BayerPatternColorsNodeBase(ParameterList& list, const ElementIdHashedString& id);
    virtual ~BayerPatternColorsNodeBase() = default;

    ElementIdHashedString nodeId;
    std::string pattern;
    bool patternChanged = true;
    NodeCustomParameter patternParameter;
    NodeParameter<int> numCpuThreads;
};
