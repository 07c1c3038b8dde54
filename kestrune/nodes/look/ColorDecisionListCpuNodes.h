#pragma once

#include <array>
#include <cstdint>

#include "framework/StripedParallelProcessor.h"
#include "nodes/look/ColorDecisionListNodeBase.h"
#include "nodes/look/ColorDecisionListNodeBaseVyd.h"
#include "nodes/look/LookCpuNode.h"

class MetaDatum;

// The CPU frame of both colour decision list types: three table lookups per
// pixel after the global offset, then the optional saturation step, in row
// stripes. The source mode switch is carried out at the next frame: "Header"
// takes the grade of the first frame whose metadata holds a header datum,
// "Node" brings the node's own grade back; either way the tables follow and
// the grade is announced.
class ColorDecisionListCpuFrame : public LookCpuNode {
public:
    class ParallelProcessor : public StripedParallelProcessor {
    public:
        ParallelProcessor() { setStripesPerThread(kBalancedStripesPerThread); }
        ErrorValue processStripe(int32_t firstRow, int32_t rows) override;

        // Valid during one run only.
        const Image* input = nullptr;
        Image* output = nullptr;
        int32_t rowCount = 0;
        std::array<const unsigned short*, 3> tables{{nullptr, nullptr, nullptr}};
        std::array<int64_t, 3> globalOffset{{0, 0, 0}};
        const ColorDecisionListGrade* saturation = nullptr;
    };

    // Table builds so far, for the checks that unchanged frames build nothing.
    int tableBuilds = 0;

    // Takes the grade of a header datum (see ColorDecisionListGrade::readHeaderGrade),
    // keeping the node's own; throws ErrorValue, the grade unchanged.
    void setHeaderValues(const MetaDatum& datum);
    // Announces the grade as saved messages; throws ErrorValue.
    void sendSettings();

    const ColorDecisionListGrade& grade() const { return *grade_; }

protected:
    ColorDecisionListCpuFrame(const ElementIdHashedString& id,
                              const Brovik::ImgAlignment& alignment,
                              Oxel::Memory::MemAllocator* allocator);
    // The derived node hands over its base once that is built.
    void attachGrade(ColorDecisionListGrade& grade) { grade_ = &grade; }

    void computeColors() override;

private:
    ColorDecisionListGrade* grade_ = nullptr;
    ParallelProcessor worker_;
};

// "ColorDecisionList".
class ColorDecisionListCpuNode : public ColorDecisionListCpuFrame,
                                 private ColorDecisionListNodeBase {
public:
    static const char* const kType;

    ColorDecisionListCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                             Oxel::Memory::MemAllocator* allocator);
    using ColorDecisionListCpuFrame::receiveMsg;
    using ColorDecisionListCpuFrame::executeAction;
};

// "ColorDecisionListVyd"; announces its grade at its first frame.
class ColorDecisionListCpuNodeVyd : public ColorDecisionListCpuFrame,
                                    private ColorDecisionListNodeBaseVyd {
public:
    static const char* const kType;

    ColorDecisionListCpuNodeVyd(const ElementIdHashedString& id,
                                const Brovik::ImgAlignment& alignment,
                                Oxel::Memory::MemAllocator* allocator);
    using ColorDecisionListCpuFrame::receiveMsg;
    using ColorDecisionListCpuFrame::executeAction;
    void init() override;
};
