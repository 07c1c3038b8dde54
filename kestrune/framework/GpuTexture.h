#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/GpuFrameBuffer.h"
#include "framework/GpuPixelBuffer.h"
#include "framework/GpuPointGrid.h"
#include "framework/GpuResource.h"

// The OpenGL internal format of a texture and its number of colour planes.
class vandorTextureInternalFormat {
public:
    virtual ~vandorTextureInternalFormat() = default;
    // The format for that many planes (1, 3 or 4) of that many bits per colour.
    ErrorValue choose(int32_t planes, int32_t bitsPerColor);
    static std::string name(uint32_t format);

    uint32_t format = 0;
    uint32_t planes = 0;
};

// The OpenGL pixel format and data type of a texture's host pixels.
class vandorTextureExternalFormat {
public:
    virtual ~vandorTextureExternalFormat() = default;
    ErrorValue choose(int32_t planes, int32_t bitsPerColor);
    static std::string formatName(uint32_t format);
    static std::string typeName(uint32_t type);
    int32_t bytesPerPixel() const;

    uint32_t format = 0;
    uint32_t type = 0;
};

namespace vandor {

class TextureStorage : public vandorManagedStorage {
public:
    explicit TextureStorage(GpuContext* context) : pointGrid(context) {}
    // Deletes the buffers, then the GL texture.
    ~TextureStorage() override;

    bool created = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 0;
    uint32_t textureId = 0;
    uint32_t target = 0;
    vandorTextureInternalFormat internalFormat;
    vandorTextureExternalFormat externalFormat;
    // Made on demand for read-back and writing.
    std::unique_ptr<FrameBuffer> frameBuffer;
    std::unique_ptr<PixelBuffer> writePixelBuffer;
    std::unique_ptr<PixelBuffer> readPixelBuffer;
    PointGrid pointGrid;
};

// Handle of one OpenGL texture (2-D, rectangle or cube-shaped 3-D); copies
// share it. Created and used only in the GL context's thread.
class Texture : public GpuProperty,
                public BindableProperty,
                public vandorStorageProperty<TextureStorage> {
public:
    // Empty; no OpenGL call.
    explicit Texture(GpuContext* context);

    // The formats and target of `other`, linear minification, nearest
    // magnification, clamped to the edges.
    virtual ErrorValue createLike(int32_t width, int32_t height, const Texture& other);
    virtual ErrorValue create(int32_t width, int32_t height,
                              const vandorTextureInternalFormat& internalFormat,
                              const vandorTextureExternalFormat& externalFormat, uint32_t target,
                              uint32_t minFilter, uint32_t magFilter, uint32_t wrapS,
                              uint32_t wrapT);
    // 16 bits per colour.
    virtual ErrorValue createWithPlanes(int32_t width, int32_t height, int32_t planes,
                                        uint32_t target, uint32_t minFilter, uint32_t magFilter,
                                        uint32_t wrapS, uint32_t wrapT);

    bool isValid() const { return state().created && state().textureId != 0; }
    int32_t getWidth() const { return state().width; }
    int32_t getHeight() const { return state().height; }
    int32_t getPlanes() const { return state().planes; }
    uint32_t getId() const { return state().textureId; }
    uint32_t getTarget() const { return state().target; }
    const vandorTextureInternalFormat& getInternalFormat() const { return state().internalFormat; }
    const vandorTextureExternalFormat& getExternalFormat() const { return state().externalFormat; }
    // Bytes of the host pixels (width cubed pixels for 3-D), in 64 bits so that
    // large float and 3-D textures do not wrap.
    int64_t getByteSize() const;
    std::string getDescription() const;
    // The sampler uniform under which shaders read this texture.
    std::string getUniformName() const;

    // Draws the texture as a quad in pixel coordinates; flip 1 mirrors the
    // columns, 2 the rows, 3 both.
    ErrorValue render(int32_t unit, int32_t flip);
    // Replaces the content with tightly packed host pixels of the external format.
    ErrorValue upload(const void* pixels);

    // Made on the first call; throw the failure of making them.
    FrameBuffer& getFrameBuffer();
    PixelBuffer& getWritePixelBuffer();
    PixelBuffer& getReadPixelBuffer();

    void dump(const std::string& prefix) const override {
        vandorStorageProperty<TextureStorage>::dump(prefix);
    }
    TextureStorage& state() const { return *vandorStorageProperty<TextureStorage>::storage; }

protected:
    ErrorValue bind(int32_t unit) override;
    ErrorValue unbind(int32_t unit) override;
};

}  // namespace vandor
