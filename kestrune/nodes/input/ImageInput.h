#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/NodeParameter.h"
#include "framework/NodeImgProcRoot.h"

// The four values that describe the caller's frame buffer, declared in the
// node's list; every message that stores a value is a change, as the caller's
// buffer may have changed behind the same values.
class ImageInputNodeBase {
public:
    explicit ImageInputNodeBase(ParameterList& list);
    virtual ~ImageInputNodeBase();

protected:
    // An int setting whose every message is a change.
    class EveryMessageChanges : public NodeParameter<int> {
    public:
        using NodeParameter<int>::NodeParameter;

    protected:
        bool store(const NamedValue& message, Node::MsgResult& result) override {
            NodeParameter<int>::store(message, result);
            return true;
        }
    };

    unsigned short* inputImage = nullptr;
    // A null pointer keeps the stored one.
    NodeCustomParameter inputImageSetting;
    EveryMessageChanges width;
    EveryMessageChanges height;
    EveryMessageChanges colorPlanes;
};

// Publishes the caller's buffer (planes one after another, rows of width
// samples without padding) as the image on "out"; nothing is copied. The
// views are made again only when the buffer or its layout changed, so a warm
// frame allocates nothing.
class ImageInputCpuNode : public NodeImgProcRootMonadic, private ImageInputNodeBase {
public:
    ImageInputCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator);

    // A change marks the out port dirty.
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
