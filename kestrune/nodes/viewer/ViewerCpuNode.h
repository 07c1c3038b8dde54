#pragma once

#include "framework/NodeImgProcMonadic.h"

// "Viewer" on the CPU: hands its input image on at "out" unchanged, sharing
// the planes, with the input's metadata. Its in port passes data through.
class ViewerCpuNode : public NodeImgProcMonadic {
public:
    ViewerCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                  Oxel::Memory::MemAllocator* allocator);

    // Nothing to prepare at the first frame.
    void init() override {}

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};
