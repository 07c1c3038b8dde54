#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/NodeImgProcRoot.h"
#include "framework/NodePluginInterface.h"

// The plug-in of "ImageInput", the node through which a frame enters a graph.
class ImageInputPlugin : public NodePluginInterface {
public:
    static const char* const kType;

    int getFeatureLevel() const override { return 6; }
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
    boost::any getPluginParameter(const std::string& param) const override;
    ErrorValue setPluginParameter(const std::string& param, boost::any value) override;
    std::vector<std::string> getDescription(const std::string& type) const override;
    bool canBeDisabled(const std::string& type) const override;

    // Read by nothing but getPluginParameter("sampleFlag").
    bool sampleFlag = false;
};

// The four values that describe the caller's frame buffer.
class ImageInputNodeBase {
public:
    explicit ImageInputNodeBase(const ElementIdHashedString& nodeId) : nodeId(nodeId) {}
    virtual ~ImageInputNodeBase();

    // "setInputImage" (unsigned short*; null keeps the stored one), "setWidth",
    // "setHeight", "setColorPlanes" (int; always a change). Any other name:
    // UnknownMessage with an empty text.
    virtual Node::MsgResult receiveMsg(const NamedValue& message);

protected:
    unsigned short* inputImage = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorPlanes = 1;
    ElementIdHashedString nodeId;
};

// Publishes the caller's buffer (planes one after another, rows of width
// samples without padding) as the image on "out"; nothing is copied. The
// views are made again only when the buffer or its layout changed, so a warm
// frame allocates nothing.
class ImageInputCpuNode : public NodeImgProcRootMonadic, private ImageInputNodeBase {
public:
    ImageInputCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator);

    MsgResult receiveMsg(const NamedValue& message) override;
    void inputManagerAttached() override {}
    bool wantsRun() override { return false; }

    // Forgets the caller's buffer before the caller frees it: neither the
    // node nor its port views it until a new "setInputImage" arrives.
    void releaseInput();

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void mapBuffer();

    Image frame_;
    Brovik::matrix<unsigned short> planes_[3];
    const unsigned short* mappedImage_ = nullptr;
    int32_t mappedWidth_ = 0;
    int32_t mappedHeight_ = 0;
    int32_t mappedPlanes_ = 0;
};
