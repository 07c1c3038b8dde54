#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SarthIP/matrix.h"
#include "framework/NodeParameter.h"
#include "framework/GpuTexture.h"
#include "framework/NodeGpuProcMonadic.h"
#include "framework/NodeImgProcMonadic.h"

// Where an image of inWidth x inHeight with its top-left pixel at (x, y) of a
// canvas of outWidth x outHeight lands: the covered canvas area and the
// matching image area, both {0, 0, 0, 0} when they do not overlap. Taken in
// 64 bits, so offsets near the int32 limits give no overlap instead of a wrap.
struct PlacedAreas {
    Brovik::AOI in;
    Brovik::AOI out;
    bool empty() const { return out.w < 1 || out.h < 1; }
};
PlacedAreas placeImage(int64_t inWidth, int64_t inHeight, int64_t outWidth, int64_t outHeight,
                       int64_t x, int64_t y);

// Largest canvas side a paste makes.
constexpr int32_t kMaxPasteSide = 16384;

// The seven messages of both paste nodes, declared in the node's list: the
// canvas size (below 1: the input's), the offset and the background samples.
struct PasteSettings {
    explicit PasteSettings(ParameterList& list);

    // The background sample of a colour, within 16 bits (colours past blue: 0).
    unsigned short background(int32_t color) const;

    NodeParameter<int> outputWidth;
    NodeParameter<int> outputHeight;
    NodeParameter<int> xOffset;
    NodeParameter<int> yOffset;
    NodeParameter<int> red;
    NodeParameter<int> green;
    NodeParameter<int> blue;
};

// The input on a canvas of its own size or of "setXSize" x "setYSize", with
// its top-left pixel at ("setXOffset", "setYOffset"), over the background
// sample values "setBgColorRed", "setBgColorGreen", "setBgColorBlue" (other
// colours 0).
class PasteCpuNode : public NodeImgProcMonadic {
public:
    PasteCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                 Oxel::Memory::MemAllocator* allocator);
    ~PasteCpuNode() override;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void paste();

    PasteSettings mSettings{parameters};
};

// The GPU twin: the background on the 8-bit scale of the clear colour
// (value / 255), the input drawn at the offset. Offsets 0 at the input's size
// hand the input texture on.
class PasteGpuNode : public NodeGpuProcMonadic {
public:
    PasteGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    ~PasteGpuNode() override;

    vandor::Texture mOutputTexture;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void paste();

    // A canvas size below 1 is the input's, and stays so until a new message.
    PasteSettings mSettings{parameters};
};
