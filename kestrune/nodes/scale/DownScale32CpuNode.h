/*
 * Declares the CPU node that runs the 3:2 kernel over each input image. It takes the kernel's
 * settings and filter set from DownScale32NodeBase by private inheritance and republishes them
 * with using declarations.
 */
#pragma once

#include "framework/NodeImgProcMonadic.h"
#include "nodes/scale/DownScale32NodeBase.h"

// "DownScale32" and "DownScale32Preset" on the CPU: the 3:2 filter set of the
// nine taps through the reference filter.
class DownScale32CpuNode : public NodeImgProcMonadic, private DownScale32NodeBase {
public:
    static const char* const kType;
    static const char* const kPresetType;

    DownScale32CpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                       Oxel::Memory::MemAllocator* allocator);
    ~DownScale32CpuNode() override;

    MsgResult receiveMsg(const NamedValue& message) override;

    using DownScale32NodeBase::mFilterCoeffs;
    using DownScale32NodeBase::mFilterDirty;
    using DownScale32NodeBase::mFilterScale;
    using DownScale32NodeBase::mFilterSet;
    using DownScale32NodeBase::mPreset;
    using DownScale32NodeBase::parameters;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    // This buffer is reused across frames. compute drops it through releaseIfShared before writing
    // whenever a consumer still holds its planes.
    Image mOutput;
};
