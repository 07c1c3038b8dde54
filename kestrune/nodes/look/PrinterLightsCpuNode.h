#pragma once

#include <array>
#include <cstdint>

#include "framework/StripedParallelProcessor.h"
#include "nodes/look/LookCpuNode.h"
#include "nodes/look/PrinterLightsNodeBase.h"

// "PrinterLights": adds the offsets to planes 0..2 and clamps to 0..65535;
// further planes pass unchanged. It publishes its points at its first frame
// and fails its frames until a threading model has been received.
class PrinterLightsCpuNode : public LookCpuNode, private PrinterLightsNodeBase {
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
        bool copyMode = true;
        std::array<int32_t, 3> offsets{{0, 0, 0}};
    };

    PrinterLightsCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                         Oxel::Memory::MemAllocator* allocator);
    using LookCpuNode::receiveMsg;
    using PrinterLightsNodeBase::offsets;
    using PrinterLightsNodeBase::printerPoints;
    using PrinterLightsNodeBase::scaling;
    using PrinterLightsNodeBase::sourceMode;
    using PrinterLightsNodeBase::valuesChanged;

    void init() override;
    // Recomputes the offsets when the points or the scaling changed; throws
    // "Illegel scaling set!" for a scaling it does not know.
    void updateOffsets();
    // Puts "setPrinterPointsTriplet" ("0.5 0 -0.25") as a saved message.
    void publishPrinterPoints();

protected:
    void computeColors() override;

private:
    ParallelProcessor worker_;
};
