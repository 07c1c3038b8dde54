#pragma once

#include "framework/NodeGpuProcMonadic.h"

// "Viewer" on the GPU: hands its input texture on at "out" unchanged, sharing
// its storage, with the input's metadata. Its in port passes data through.
class ViewerGpuNode : public NodeGpuProcMonadic {
public:
    ViewerGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);

    // Nothing to prepare at the first frame: no shader, no GL call.
    void init() override {}

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};
