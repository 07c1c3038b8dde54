#pragma once

#include "nodes/scale/DownScale32NodeBase.h"
#include "nodes/scale/DownScaleGpuPassNode.h"

// "DownScale32" on the GPU: the 3:2 set of the nine taps as two shaders.
class DownScale32GpuNode : public DownScaleGpuPassNode, private DownScale32NodeBase {
public:
    DownScale32GpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    ~DownScale32GpuNode() override;

    void init() override;
    MsgResult receiveMsg(const NamedValue& message) override;

    using DownScale32NodeBase::mFilterSet;

    // Set by init and by every changed setting; a failed rebuild keeps it set.
    bool mRebuildShaders = false;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};
