#pragma once

#include "framework/NodeImgProcMonadic.h"
#include "nodes/scale/DownScaleFilterFileNodeBase.h"

// "DownScaleFilterFile" on the CPU: the file's filter set through the
// reference filter. While disabled the input passes through.
class DownScaleFilterFileCpuNode : public NodeImgProcMonadic, private DownScaleFilterFileNodeBase {
public:
    static const char* const kType;

    DownScaleFilterFileCpuNode(const ElementIdHashedString& id,
                               const Brovik::ImgAlignment& alignment,
                               Oxel::Memory::MemAllocator* allocator);
    ~DownScaleFilterFileCpuNode() override;

    MsgResult receiveMsg(const NamedValue& message) override;

    using DownScaleFilterFileNodeBase::mFilterSet;
    using DownScaleFilterFileNodeBase::mReload;
    using DownScaleFilterFileNodeBase::parameters;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    Image mOutput;
};
