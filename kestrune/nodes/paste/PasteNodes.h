#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SarthIP/matrix.h"
#include "framework/GpuTexture.h"
#include "framework/NodeGpuProcMonadic.h"
#include "framework/NodeImgProcMonadic.h"
#include "framework/NodePluginInterface.h"

// "Combine Images": the node types "Paste" and "Overlay", each on the CPU and
// the GPU.
class PasteNodesPlugin : public NodePluginInterface {
public:
    static const char* const kPasteType;
    static const char* const kOverlayType;

    int getFeatureLevel() const override { return 5; }
    std::vector<const char*> getNodeTypes() const override;
    Node* createGpuNode(const std::string& type, ElementIdHashedString id,
                        vandor::GpuContext* context) const override;
    Node* createCpuNode(const std::string& type, ElementIdHashedString id,
                        Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override;
    bool hasGpu(const std::string& type) const override;
    bool hasCpu(const std::string& type) const override;
    void getParameters(const std::string& type, MessageDeclarationMap& out) const override;
    const char* getParameterDescription(const std::string& type,
                                        const std::string& param) const override;
    const char* getParameterDefault(const std::string& type,
                                    const std::string& param) const override;
    void getPortNames(const std::string& type, std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    void getVersion(const std::string& type, uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override;
    std::vector<std::string> getDescription(const std::string& type) const override;
    bool canBeDisabled(const std::string& type) const override;
};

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

// The input on a canvas of its own size or of "setXSize" x "setYSize", with
// its top-left pixel at ("setXOffset", "setYOffset"), over the background
// sample values "setBgColorRed", "setBgColorGreen", "setBgColorBlue" (other
// colours 0).
class PasteCpuNode : public NodeImgProcMonadic {
public:
    PasteCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                 Oxel::Memory::MemAllocator* allocator);
    ~PasteCpuNode() override;

    MsgResult receiveMsg(const NamedValue& message) override;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void paste();

    int32_t mOutputWidth = 0;
    int32_t mOutputHeight = 0;
    int32_t mXOffset = 0;
    int32_t mYOffset = 0;
    std::map<int32_t, int32_t> mBackground;
};

// The GPU twin: the background on the 8-bit scale of the clear colour
// (value / 255), the input drawn at the offset. Offsets 0 at the input's size
// hand the input texture on.
class PasteGpuNode : public NodeGpuProcMonadic {
public:
    PasteGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    ~PasteGpuNode() override;

    MsgResult receiveMsg(const NamedValue& message) override;

    vandor::Texture mOutputTexture;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void paste();

    int32_t mXOffset = 0;
    int32_t mYOffset = 0;
    int32_t mOutputWidth = 0;
    int32_t mOutputHeight = 0;
    std::map<int32_t, int32_t> mBackground;
};

// The answer of both paste nodes to their seven messages; UnknownMessage for
// any other name.
Node::MsgResult receivePasteMessage(Node& node, const NamedValue& message, int32_t& outputWidth,
                                    int32_t& outputHeight, int32_t& xOffset, int32_t& yOffset,
                                    std::map<int32_t, int32_t>& background);
