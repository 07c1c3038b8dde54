#pragma once

#include <cstdint>

#include "framework/GpuResource.h"

namespace vandor {

class Texture;

enum PixelBufferMode : int32_t { PixelBufferRead = 0, PixelBufferWrite = 1 };

// "READ" or "WRITE".
const char* pixelBufferModeName(int32_t mode);

class PixelBufferStorage : public vandorManagedStorage {
public:
    ~PixelBufferStorage() override;

    uint32_t bufferId = 0;
    bool valid = false;
    int32_t mode = PixelBufferRead;
    uint32_t target = 35051;  // GL_PIXEL_PACK_BUFFER
    // The texture the buffer serves; not owned.
    Texture* texture = nullptr;
};

// A pixel buffer object sized for one texture, for reading it back or writing it.
class PixelBuffer : public GpuProperty,
                    public BindableProperty,
                    public vandorStorageProperty<PixelBufferStorage> {
public:
    explicit PixelBuffer(GpuContext* context)
        : GpuProperty(context),
          vandorStorageProperty<PixelBufferStorage>(new PixelBufferStorage()) {}

    virtual ErrorValue create(Texture* texture, int32_t mode);

    void dump(const std::string& prefix) const override {
        vandorStorageProperty<PixelBufferStorage>::dump(prefix);
    }
    PixelBufferStorage& state() const {
        return *vandorStorageProperty<PixelBufferStorage>::storage;
    }

protected:
    ErrorValue bind(int32_t unit) override;
    ErrorValue unbind(int32_t unit) override;
};

}  // namespace vandor
