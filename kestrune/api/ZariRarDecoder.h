#pragma once

#include <cstdint>
#include <memory>

#include "api/RawImageMetadata.h"
#include "api/RgbImageData.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/ZariRarErrorValue.h"
#include "api/ZariRarMemoryAllocator.h"
#include "core/Export.h"

namespace ZariRarPrivate {
class OxelInternalImageHandler;
}

namespace ZariRar {

// The settings and CPU count of a decoder. Calling order of a host: settings,
// a decoder, optionally setAllocator and setNumCpus, setup, then read per frame.
class KESTRUNE_API ZariRarDecoder {
public:
    ZariRarDecoder();
    ZariRarDecoder(const ZariRarDecoder& other);
    ZariRarDecoder& operator=(const ZariRarDecoder& other);
    virtual ~ZariRarDecoder();

    // Stores the settings (also when they fail) and answers their validation.
    virtual ErrorValue setup(const ZariRarDecoderSettings& settings);
    // Copies the stored settings out and answers their validation.
    virtual ErrorValue getSetup(ZariRarDecoderSettings& settings);
    // Only counts above 0 are stored.
    virtual void setNumCpus(int count);
    virtual ErrorValue setAllocator(const ZariRarMemoryAllocator& allocator);

    // Pins the layout hosts were built against.
    friend struct ExportedLayout;

protected:
    ZariRarDecoderSettings settings;
    int32_t numCpus;
};

// Decodes frames held in memory. A copy, and a decoder assigned to, starts
// without an image handler: two decoders never share one.
class KESTRUNE_API ZariRarImageDecoder : public ZariRarDecoder {
public:
    ZariRarImageDecoder();
    // Sets up with the settings; the result of that is dropped.
    explicit ZariRarImageDecoder(const ZariRarDecoderSettings& settings);
    ZariRarImageDecoder(const ZariRarImageDecoder& other);
    ZariRarImageDecoder& operator=(const ZariRarImageDecoder& other);
    ~ZariRarImageDecoder() override;

    ErrorValue setup(const ZariRarDecoderSettings& settings) override;
    void setNumCpus(int count) override;
    ErrorValue setAllocator(const ZariRarMemoryAllocator& allocator) override;

    // One frame of `size` bytes into the image record.
    ErrorValue read(RgbImageData& rgb, const void* data, uint64_t size);
    // Only the frame's header and look LUT; the settings are not looked at.
    ErrorValue read(RawImageMetadata& metadata, const void* data, uint64_t size);
    ErrorValue read(RawImageMetadata& metadata, RgbImageData& rgb, const void* data, uint64_t size);
    // The size read gives a frame of width x height under the stored settings.
    ErrorValue getFinalDimensions(int width, int height, int& outWidth, int& outHeight);

    // Pins the layout hosts were built against.
    friend struct ExportedLayout;

protected:
    ErrorValue initInternalHandler();

    struct HandlerDeleter {
        void operator()(ZariRarPrivate::OxelInternalImageHandler* handler) const;
    };
    std::unique_ptr<ZariRarPrivate::OxelInternalImageHandler, HandlerDeleter> handler;
};

// Decodes frames held in files; has the in-memory forms too.
class KESTRUNE_API ZariRarImageReader : public ZariRarImageDecoder {
public:
    ZariRarImageReader();
    ZariRarImageReader(const ZariRarImageReader& other);
    ZariRarImageReader& operator=(const ZariRarImageReader& other);
    ~ZariRarImageReader() override;

    // Also keeps the settings as the base of every frame read with its header.
    ErrorValue setup(const ZariRarDecoderSettings& settings) override;

    using ZariRarImageDecoder::read;
    // Develops with the stored settings.
    ErrorValue read(RgbImageData& rgb, const char* fileName);
    ErrorValue read(RawImageMetadata& metadata, const char* fileName);
    // Develops with the settings of the last setup (defaults before) as the
    // frame's header changes them; these become the stored settings.
    ErrorValue read(RawImageMetadata& metadata, RgbImageData& rgb, const char* fileName);

    // Pins the layout hosts were built against.
    friend struct ExportedLayout;

private:
    // The settings the caller gave, untouched by any frame's header.
    ZariRarDecoderSettings callerSettings;
};

}  // namespace ZariRar
