#pragma once

#include "framework/NodeImgProcMonadic.h"
#include "nodes/bayer/BayerProxyNodeBase.h"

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
