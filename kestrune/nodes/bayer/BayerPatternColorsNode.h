#pragma once

#include <string>

#include "framework/NodeImgProcMonadic.h"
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

// Each mosaic sample goes to the plane of its filter colour; the other two
// planes are 0 there.
class BayerPatternColorsCpuNode : public NodeImgProcMonadic, public BayerPatternColorsNodeBase {
public:
    static const char* const kType;

    BayerPatternColorsCpuNode(const ElementIdHashedString& id,
                              const Brovik::ImgAlignment& alignment,
                              Oxel::Memory::MemAllocator* allocator);

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};
