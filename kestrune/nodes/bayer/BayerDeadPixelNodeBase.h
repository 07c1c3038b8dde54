#pragma once

#include <cstdint>
#include <string>

#include "framework/NodeParameter.h"

// The parameters of "BayerDeadPixel": pattern and method.
class BayerDeadPixelNodeBase {
public:
    // The method numbers, in the order the kernels are numbered.
    enum Method : int32_t {
        MarkDeadPixel = 0,
        TorvaStatic = 1,
        TorvaDynamic = 2,
        TorvaStaticGradient = 3,
        TorvaStaticMeanGrad = 4,
        TorvaStaticExp = 5,
        Q51Static = 6,
    };
    // The method names in the order the plug-in lists them.
    static const char* const kMethodNames[7];

    BayerDeadPixelNodeBase(ParameterList& list, const ElementIdHashedString& id);
    virtual ~BayerDeadPixelNodeBase() = default;

    int32_t method = TorvaStatic;
    std::string pattern;
    bool patternChanged = true;
    ElementIdHashedString nodeId;
    NodeCustomParameter patternParameter;
    NodeCustomParameter methodParameter;
};
