#pragma once

#include "core/HighPerfTimer.h"
#include "framework/NodeImgProcMonadic.h"
#include "nodes/scale/DownScaleNodeBase.h"

// "DownScale" on the CPU: the engine path (method below 10) with its
// squeeze and windows, or the multiphase reference filter of the chosen
// kernel (method 10 or more). A disabled node passes its input through.
class DownScaleCpuNode : public NodeImgProcMonadic, private DownScaleNodeBase {
public:
    static const char* const kType;

    DownScaleCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                     Oxel::Memory::MemAllocator* allocator);
    ~DownScaleCpuNode() override;

    MsgResult receiveMsg(const NamedValue& message) override;

    using DownScaleNodeBase::fillFilterSet;
    using DownScaleNodeBase::mDownScaleIndex;
    using DownScaleNodeBase::mDownScaleOff;
    using DownScaleNodeBase::mMethod;
    using DownScaleNodeBase::parameters;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    // The multiphase path: its failures are thrown as they are, unlogged.
    void runMultiphase(const NodeImgProc::Image& in);

    // Kept between frames while only this node and its out port hold its
    // planes, so that a warm frame allocates nothing.
    NodeImgProc::Image mOutput;
    HighPerfTimer mTimer;
};

// Drops the image's planes when anyone but the image and one port holds them.
void releaseIfShared(Brovik::img<unsigned short>& image);
// Whether the log would show a debug line: the lines of every frame are only
// formatted then.
bool debugLinesOn();
