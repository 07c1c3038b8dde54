#pragma once

#include "nodes/scale/DownScaleFilterFileNodeBase.h"
#include "nodes/scale/DownScaleGpuPassNode.h"

// "DownScaleFilterFile" on the GPU: the file's filter set as two shaders,
// always both passes. While disabled the input texture passes through.
class DownScaleFilterFileGpuNode : public DownScaleGpuPassNode,
                                   private DownScaleFilterFileNodeBase {
public:
    DownScaleFilterFileGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    ~DownScaleFilterFileGpuNode() override;

    MsgResult receiveMsg(const NamedValue& message) override;

    using DownScaleFilterFileNodeBase::mFilterSet;
    using DownScaleFilterFileNodeBase::mReload;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};
