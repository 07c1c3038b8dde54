#pragma once

#include "framework/NodeImgProcMonadic.h"
#include "nodes/bayer/BayerPatternColorsNodeBase.h"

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
