// Frames from outside through the library's own graphs: the input is a whole
// frame, and one of at most 64 x 64 samples is decoded by the library's own
// image handler (its nine node plug-ins and its stored graph descriptions).
// The input's size modulo 4 (bytes after the samples are never read) picks
// the settings: those the header records (as a host developing each frame
// from its header does), or one of three fixed sets: processing 1.0 with the
// camera's debayering, the defaults of 3.0, and 4.0 with a look. Each set
// has a decoder of its own, which keeps its graph from frame to frame. Larger
// frames are left to the header target.
//
// Every decode ends in an error or in an image of the size the decoder
// reports for the frame, and a refused frame leaves each decoder usable for
// the next one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "api/RawImageMetadata.h"
#include "api/ZariRarDecoder.h"
#include "api/ZariRarDecoderSettings.h"
#include "core/MemoryManager.h"

namespace {

using ZariRar::ErrorValue;
using ZariRar::RawImageMetadata;
using ZariRar::RgbImageData;
using ZariRar::ZariRarDecoderSettings;
using ZariRar::ZariRarImageDecoder;

constexpr uint32_t kLargestSide = 64;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

ZariRarDecoderSettings cameraAtOne() {
    ZariRarDecoderSettings settings;
    static_cast<void>(settings.setProcessingSettingsVersion(1.0));
    settings.setDeBayeringMode(ZariRar::Camera);
    return settings;
}

ZariRarDecoderSettings defaultsAtThree() {
    ZariRarDecoderSettings settings;
    static_cast<void>(settings.setProcessingSettingsVersion(3.0));
    return settings;
}

ZariRarDecoderSettings lookAtFour() {
    ZariRarDecoderSettings settings;
    static_cast<void>(settings.setProcessingSettingsVersion(4.0));
    static_cast<void>(settings.applyLook(true));
    static_cast<void>(settings.setPrinterLights(0.25, -0.1, 0.0));
    static_cast<void>(settings.setCDLSlope(1.1, 1.0, 0.95));
    static_cast<void>(settings.setCDLOffset(0.01, 0.0, -0.01));
    static_cast<void>(settings.setCDLPower(1.0, 1.05, 0.9));
    static_cast<void>(settings.setCDLSaturationParameter(1.2));
    return settings;
}

// A fixed set must itself be valid, or its decodes would test nothing.
ZariRarDecoderSettings valid(ZariRarDecoderSettings settings) {
    require(!settings.validate().isError());
    return settings;
}

// One decoder on one core; its settings stay stored from frame to frame.
ZariRarImageDecoder& newDecoder() {
    auto* decoder = new ZariRarImageDecoder();
    decoder->setNumCpus(1);
    return *decoder;
}

// The image is of the decoder's final size for the frame, or the read failed.
void decodeWith(ZariRarImageDecoder& decoder, const ZariRarDecoderSettings& settings,
                const RawImageMetadata& meta, const uint8_t* data, size_t size) {
    if (decoder.setup(settings).isError()) {
        return;
    }
    RgbImageData rgb;
    const ErrorValue read = decoder.read(rgb, data, size);
    if (read.isError()) {
        return;
    }
    int width = 0;
    int height = 0;
    require(!decoder
                 .getFinalDimensions(int(meta.oxelFileHeader().width),
                                     int(meta.oxelFileHeader().height), width, height)
                 .isError());
    require(rgb.width() == width && rgb.height() == height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process-wide services the decoders use are made first, so that they
    // are destroyed after them when the process ends; the decoders themselves
    // live as long as the process.
    static Oxel::Memory::MemoryManager& memory = Oxel::Memory::MemoryManager::instance();
    static_cast<void>(memory);
    static ZariRarImageDecoder& fromHeader = newDecoder();
    static ZariRarImageDecoder& camera = newDecoder();
    static ZariRarImageDecoder& defaults = newDecoder();
    static ZariRarImageDecoder& look = newDecoder();
    static const ZariRarDecoderSettings cameraSettings = valid(cameraAtOne());
    static const ZariRarDecoderSettings defaultSettings = valid(defaultsAtThree());
    static const ZariRarDecoderSettings lookSettings = valid(lookAtFour());

    RawImageMetadata meta;
    if (ZariRar::readFileHeaderFromMemory(meta, reinterpret_cast<const char*>(data), size)
            .isError() ||
        meta.oxelFileHeader().width > kLargestSide || meta.oxelFileHeader().height > kLargestSide) {
        return 0;
    }
    switch (size % 4) {
        case 0: {
            ZariRarDecoderSettings recorded;
            if (!recorded.setFromFileHeader(meta).isError()) {
                decodeWith(fromHeader, recorded, meta, data, size);
            }
            break;
        }
        case 1:
            decodeWith(camera, cameraSettings, meta, data, size);
            break;
        case 2:
            decodeWith(defaults, defaultSettings, meta, data, size);
            break;
        default:
            decodeWith(look, lookSettings, meta, data, size);
    }
    return 0;
}
