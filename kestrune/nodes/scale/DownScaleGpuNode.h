#pragma once

#include "nodes/scale/DownScaleGpuPassNode.h"
#include "nodes/scale/DownScaleNodeBase.h"

// "DownScale" on the GPU: the kernel of the current settings as two shaders.
// "off" and a disabled node hand the input texture itself on.
class DownScaleGpuNode : public DownScaleGpuPassNode, private DownScaleNodeBase {
public:
    DownScaleGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    ~DownScaleGpuNode() override;

    void init() override;
    MsgResult receiveMsg(const NamedValue& message) override;

    using DownScaleNodeBase::mDirection;
    using DownScaleNodeBase::mDownScaleIndex;
    using DownScaleNodeBase::mDownScaleOff;

    // Set by init and by every changed setting: the next frame refills the
    // filter set and rebuilds both shaders. A failed rebuild keeps it set.
    bool mRebuild = false;
    MultiphaseFilterSet mFilterSet;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
    bool passThroughIfDisabled() override;
};
