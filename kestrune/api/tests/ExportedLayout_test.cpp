// The exported records keep the size and field offsets hosts were built
// against: a host allocates them and reads their fields through inline
// getters, so a moved field or a longer record breaks it at run time.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "api/RawImageMetadata.h"
#include "api/RgbImageData.h"
#include "api/ZariRarDecoder.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/ZariRarErrorValue.h"
#include "api/ZariRarMemoryAllocator.h"
#include "api/ZariRarVersion.h"

namespace ZariRar {

// GCC lays out these polymorphic classes like standard-layout ones after the
// table pointer; offsetof on them is what a host's compiler sees.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

struct ExportedLayout {
    using S = ZariRarDecoderSettings;
    // The byte count a host allocates for the settings; keepsWithin below checks that nothing is
    // written at or after it.
    static constexpr size_t kSettingsSize = 320;
    // If the settings grew, a host that allocated only 320 bytes would have the library write into
    // memory past its block.
    static_assert(sizeof(S) == kSettingsSize, "settings size");
    // Offset 8 is the first byte after the table pointer the note above describes, so the
    // settings' data fields start there.
    static_assert(offsetof(S, colorEncoding) == 8, "colorEncoding");
    static_assert(offsetof(S, colorEncodingRange) == 12, "colorEncodingRange");
    static_assert(offsetof(S, colorSpace) == 16, "colorSpace");
    static_assert(offsetof(S, illumination) == 20, "illumination");
    static_assert(offsetof(S, cameraType) == 24, "cameraType");
    static_assert(offsetof(S, deBayeringMode) == 28, "deBayeringMode");
    static_assert(offsetof(S, exposureIndex) == 32, "exposureIndex");
    static_assert(offsetof(S, proxyFactor) == 36, "proxyFactor");
    static_assert(offsetof(S, crispness) == 40, "crispness");
    // From here the fields step by 8 bytes (40, 48, 56, 64, 72), where the earlier ones stepped by
    // 4.
    static_assert(offsetof(S, downscaleFactor) == 48, "downscaleFactor");
    static_assert(offsetof(S, anamorph) == 56, "anamorph");
    static_assert(offsetof(S, colorBlending) == 64, "colorBlending");
    // burntInWhiteBalance spans the 24 bytes from 72 to 96, and desiredWhiteBalance the next 24,
    // from 96 to 120.
    static_assert(offsetof(S, burntInWhiteBalance) == 72, "burntInWhiteBalance");
    static_assert(offsetof(S, desiredWhiteBalance) == 96, "desiredWhiteBalance");
    static_assert(offsetof(S, correlatedColorTemperature) == 120, "correlatedColorTemperature");
    static_assert(offsetof(S, greenMagentaTint) == 128, "greenMagentaTint");
    static_assert(offsetof(S, processingVersion) == 136, "processingVersion");
    static_assert(offsetof(S, proxyMode) == 144, "proxyMode");
    // anamorphFromHeader takes byte 145, inside the gap between proxyMode at 144 and printerLights
    // at 152, so it moves no later field and leaves the size at 320.
    static_assert(offsetof(S, anamorphFromHeader) == 145, "anamorphFromHeader, in padding");
    static_assert(offsetof(S, printerLights) == 152, "printerLights");
    static_assert(offsetof(S, cdlSlope) == 176, "cdlSlope");
    static_assert(offsetof(S, cdlOffset) == 200, "cdlOffset");
    static_assert(offsetof(S, cdlPower) == 224, "cdlPower");
    static_assert(offsetof(S, lumaWeights) == 248, "lumaWeights");
    static_assert(offsetof(S, cdlSaturation) == 272, "cdlSaturation");
    static_assert(offsetof(S, lookApplied) == 280, "lookApplied");
    static_assert(offsetof(S, lookParameterFile) == 288, "lookParameterFile");
    static_assert(offsetof(S, lookLutApplied) == 296, "lookLutApplied");
    static_assert(offsetof(S, lookLut) == 304, "lookLut");
    static_assert(offsetof(S, lookLutDepth) == 312, "lookLutDepth");
    // At 316 this is the last field, with at most 4 bytes left before kSettingsSize.
    static_assert(offsetof(S, lookLutChannels) == 316, "lookLutChannels");

    // ColorMatrix is 72 bytes with m at its start; the graph editors' tests read it as nine
    // entries, m[0] to m[8].
    static_assert(sizeof(ColorMatrix) == 72 && offsetof(ColorMatrix, m) == 0, "ColorMatrix");

    // data fills the first 8 bytes, then pixelStep and lineStride take 4 bytes each.
    static_assert(sizeof(ChannelData) == 16, "ChannelData size");
    static_assert(offsetof(ChannelData, data) == 0, "ChannelData data");
    static_assert(offsetof(ChannelData, pixelStep) == 8, "ChannelData pixelStep");
    static_assert(offsetof(ChannelData, lineStride) == 12, "ChannelData lineStride");

    // channel spans the 48 bytes from 8 to 56, room for three 16-byte ChannelData records; buffers
    // spans 24 bytes, and ownsData at 80 is padded out to 88.
    static_assert(sizeof(RgbImageData) == 88, "RgbImageData size");
    static_assert(offsetof(RgbImageData, imageWidth) == 0, "RgbImageData imageWidth");
    static_assert(offsetof(RgbImageData, imageHeight) == 4, "RgbImageData imageHeight");
    static_assert(offsetof(RgbImageData, channel) == 8, "RgbImageData channel");
    static_assert(offsetof(RgbImageData, buffers) == 56, "RgbImageData buffers");
    static_assert(offsetof(RgbImageData, ownsData) == 80, "RgbImageData ownsData");

    // header takes the first 4096 bytes, the same count the frame-sample tests use as their data
    // offset; lut and lutSize follow at 8 bytes each, so 4096 + 16 = 4112.
    static_assert(sizeof(RawImageMetadata) == 4112, "RawImageMetadata size");
    static_assert(offsetof(RawImageMetadata, header) == 0, "RawImageMetadata header");
    static_assert(offsetof(RawImageMetadata, lut) == 4096, "RawImageMetadata lut");
    static_assert(offsetof(RawImageMetadata, lutSize) == 4104, "RawImageMetadata lutSize");

    // Three 8-byte slots; a host filling allocate, deallocate and userData writes them at these
    // offsets.
    static_assert(sizeof(ZariRarMemoryAllocator) == 24, "allocator size");
    static_assert(offsetof(ZariRarMemoryAllocator, allocate) == 0, "allocator allocate");
    static_assert(offsetof(ZariRarMemoryAllocator, deallocate) == 8, "allocator deallocate");
    static_assert(offsetof(ZariRarMemoryAllocator, userData) == 16, "allocator userData");

    // message runs 2048 bytes, from 12 up to 2060, where errorFlag begins.
    static_assert(sizeof(ErrorValue) == 2064, "ErrorValue size");
    static_assert(offsetof(ErrorValue, code) == 8, "ErrorValue code");
    static_assert(offsetof(ErrorValue, message) == 12, "ErrorValue message");
    static_assert(offsetof(ErrorValue, errorFlag) == 2060, "ErrorValue errorFlag");

    // text takes the 260 bytes from 12 to the end at 272.
    static_assert(sizeof(ZariRarVersion) == 272, "version size");
    static_assert(offsetof(ZariRarVersion, version) == 0, "version version");
    static_assert(offsetof(ZariRarVersion, build) == 8, "version build");
    static_assert(offsetof(ZariRarVersion, text) == 12, "version text");

    // This is also the largest record checked here, so keepsWithin sizes its block by it for every
    // type.
    static constexpr size_t kReaderSize = 664;
    // settings sits at 8 and spans kSettingsSize, so it ends at 328, where numCpus starts.
    static_assert(sizeof(ZariRarDecoder) == 336, "decoder size");
    static_assert(offsetof(ZariRarDecoder, settings) == 8, "decoder settings");
    static_assert(offsetof(ZariRarDecoder, numCpus) == 328, "decoder numCpus");
    // handler lies at 336, the decoder's size, and callerSettings at 344, the image decoder's
    // size; 344 + 320 = 664 = kReaderSize, so callerSettings closes the reader.
    static_assert(sizeof(ZariRarImageDecoder) == 344, "image decoder size");
    static_assert(offsetof(ZariRarImageDecoder, handler) == 336, "image decoder handler");
    static_assert(sizeof(ZariRarImageReader) == kReaderSize, "reader size");
    static_assert(offsetof(ZariRarImageReader, callerSettings) == 344, "reader callerSettings");
};

#pragma GCC diagnostic pop

}  // namespace ZariRar

namespace {

using namespace ZariRar;

// Fill byte for the whole block; any tail byte that no longer holds it was written by the T under
// test.
constexpr unsigned char kUntouched = 0xA5;
// How many bytes past the host's size are checked.
constexpr size_t kTail = 64;

// Runs `use` on a T built in a block of `size` bytes, the size a host
// allocates, and answers whether the bytes after it stayed as they were.
template <typename T, typename Use>
bool keepsWithin(size_t size, Use use) {
    // The block is sized for the largest record plus the tail, so every T here fits; a size above
    // kReaderSize would run the check past the block. alignas(T) keeps the placement new below
    // aligned.
    alignas(T) unsigned char block[ExportedLayout::kReaderSize + kTail];
    std::memset(block, kUntouched, sizeof block);
    // The record is value-initialised in place over the fill; bytes inside it may change freely,
    // and only the tail is checked.
    T* object = new (block) T();
    use(*object);
    // The explicit destructor call pairs with the placement new and runs before the check, so
    // writes made while destroying are caught too.
    object->~T();
    // The checked tail is [size, size + 64); for the settings that is bytes 320 to 383.
    for (size_t i = size; i < size + kTail; ++i) {
        if (block[i] != kUntouched) {
            return false;
        }
    }
    return true;
}

// Settings whose every field the library writes: a look file, a look LUT and
// an anamorph a header recorded.
ZariRarDecoderSettings fullSettings() {
    ZariRarDecoderSettings s;
    EXPECT_FALSE(s.setProcessingSettingsVersion(4.0).isError());
    EXPECT_FALSE(s.setLookParameterFile("look.xml").isError());
    // Default metadata with only pixelAspect set; passing it through setFromFileHeader stores an
    // anamorph taken from the header, which writes anamorphFromHeader in the former padding.
    RawImageMetadata meta;
    meta.oxelFileHeader().pixelAspect = 1.3f;
    EXPECT_FALSE(s.setFromFileHeader(meta).isError());
    return s;
}

TEST(ExportedLayout, TheLibraryWritesNothingPastTheRecordsAHostAllocates) {
    const ZariRarDecoderSettings full = fullSettings();
    // Copy-assigns every field into the record built in the block, copy-constructs from it, and
    // then has setFromFileHeader write it again from default metadata, so the copy paths and the
    // header path all run on the host-sized block.
    auto copyAndRead = [&](ZariRarDecoderSettings& s) {
        s = full;
        const ZariRarDecoderSettings copy(s);
        EXPECT_TRUE(copy == s);
        EXPECT_FALSE(s.setFromFileHeader(RawImageMetadata()).isError());
    };
    EXPECT_TRUE(keepsWithin<ZariRarDecoderSettings>(ExportedLayout::kSettingsSize, copyAndRead));
    // Copy-assigning the whole reader writes through callerSettings, the field that ends at 664.
    auto assign = [&](ZariRarImageReader& reader) {
        const ZariRarImageReader other;
        reader = other;
    };
    EXPECT_TRUE(keepsWithin<ZariRarImageReader>(ExportedLayout::kReaderSize, assign));
}

}  // namespace
