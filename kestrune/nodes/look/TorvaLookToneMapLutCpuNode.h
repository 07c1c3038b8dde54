#pragma once

#include <cstdint>

#include "framework/StripedParallelProcessor.h"
#include "nodes/look/LookCpuNode.h"
#include "nodes/look/TorvaLookToneMapLutNodeBase.h"

// "TorvaLookToneMapLut": every sample of every plane through channel 0 of
// the table, in row stripes. Each rebuild publishes the table as
// "lutForDisplay".
class TorvaLookToneMapLutCpuNode : public LookCpuNode, private TorvaLookToneMapLutNodeBase {
public:
    static const char* const kType;

    class ParallelProcessor : public StripedParallelProcessor {
    public:
        ParallelProcessor() { setStripesPerThread(kBalancedStripesPerThread); }
        ErrorValue processStripe(int32_t firstRow, int32_t rows) override;

        // Valid during one run only.
        const Image* input = nullptr;
        Image* output = nullptr;
        int32_t rowCount = 0;
        const unsigned short* table = nullptr;
    };

    TorvaLookToneMapLutCpuNode(const ElementIdHashedString& id,
                               const Brovik::ImgAlignment& alignment,
                               Oxel::Memory::MemAllocator* allocator);
    using LookCpuNode::receiveMsg;
    using TorvaLookToneMapLutNodeBase::getLut;
    using TorvaLookToneMapLutNodeBase::lutDirty;

    // Table builds so far, for the checks that unchanged frames build nothing.
    int tableBuilds = 0;

protected:
    void computeColors() override;

private:
    ParallelProcessor worker_;
};
