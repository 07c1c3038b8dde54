#pragma once

#include <cstdint>
#include <vector>

#include "framework/GpuResource.h"

namespace vandor {

class Texture;

class FrameBufferStorage : public vandorManagedStorage {
public:
    // Generates the frame buffer object and reads the attachment limit.
    FrameBufferStorage();
    ~FrameBufferStorage() override;

    uint32_t frameBufferId = 0;
    // Textures are attached and complete.
    bool valid = false;
    int32_t maximumAttachments = 0;
    int32_t attachments = 0;
    // The largest width and height of the attached textures.
    int32_t width = 0;
    int32_t height = 0;
};

// A render target over up to the hardware's number of textures. While bound it
// has its own viewport and a projection in pixels, row 0 at the top.
class FrameBuffer : public GpuProperty,
                    public BindableProperty,
                    public vandorStorageProperty<FrameBufferStorage> {
public:
    // Needs a current GL context.
    explicit FrameBuffer(GpuContext* context);

    virtual ErrorValue setTextures(std::vector<Texture*> textures);
    virtual ErrorValue setTexture(Texture& texture) { return setTextures({&texture}); }

    void dump(const std::string& prefix) const override {
        vandorStorageProperty<FrameBufferStorage>::dump(prefix);
    }
    FrameBufferStorage& state() const {
        return *vandorStorageProperty<FrameBufferStorage>::storage;
    }

protected:
    ErrorValue bind(int32_t unit) override;
    ErrorValue unbind(int32_t unit) override;
};

}  // namespace vandor
