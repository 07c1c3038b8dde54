#pragma once

#include "framework/NodeImgProcMonadic.h"

// "Viewer" on the CPU: hands its input image on at "out" unchanged, sharing
// the planes, with the input's metadata.
class ViewerCpuNode : public NodeImgProcMonadic {
public:
    ViewerCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                  Oxel::Memory::MemAllocator* allocator);

    void process(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
    DataAccessPolicy getDataAccessPolicy() const override { return DataAccessPropagate; }
};
