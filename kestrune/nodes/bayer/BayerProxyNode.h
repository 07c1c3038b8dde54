#pragma once

#include <cstdint>

#include "framework/NodeImgProcMonadic.h"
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

// Shrinks a mosaic by the factor, cell by cell, keeping each sample's Bayer
// phase: the output has rows / f x columns / f samples; an odd last row or
// column repeats the one two before it (same phase).
class BayerProxyCpuNode : public NodeImgProcMonadic, public BayerProxyNodeBase {
public:
    static const char* const kType;

    BayerProxyCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator);

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};
