#pragma once

#include <cstddef>
#include <cstdint>

namespace ZariRarMeta {

// The 4096-byte frame header as it lies in a frame (little-endian). The
// reserved words pass through unchanged and take part in every comparison.
struct OxelFileHeaderV3 {
    uint32_t reserved0[2];
    uint32_t dataOffset;  // start of the samples, counted as bytes of header
    uint32_t version;     // 3; 1 and 2 are legacy headers converted on reading
    uint32_t reserved16;
    uint32_t width;
    uint32_t height;
    uint32_t dataType;  // 1 packed 12-bit, 2 16-bit, 4 16-bit Bayer form (refused)
    uint32_t reserved32;
    uint32_t reserved36[8];
    uint32_t imageDataOffset;  // a look LUT block below it precedes the samples
    uint32_t reserved72[4];
    uint32_t processingVersion;  // content information starts at byte 84
    uint32_t colorTemperature;
    float tint;
    float whiteBalance[3];
    uint32_t whiteBalanceBurntIn;
    uint32_t exposureIndex;
    uint32_t reserved120[17];
    uint32_t colorMode;
    uint32_t sharpness;
    float pixelAspect;
    uint32_t reserved200;
    char lookName[32];  // terminated unless all 32 bytes are used
    uint32_t lookLutFlag;
    uint32_t lookLutOffset;  // from the start of the frame; 0xFFFFFFFF is invalid
    uint32_t lookLutSize;
    uint32_t reserved248;
    float lookSaturation;
    float lookSlope[3];
    float lookOffset[3];
    float lookPower[3];
    float lookPrinterLights[3];  // the bit pattern 0xFFFFFFFF means not set
    uint32_t reserved304[13];
    uint32_t cameraKind;  // 1 Q51, any other Torva
    uint32_t reserved360[15];
    uint32_t frameRate;  // frames per second times 1000
    uint32_t timecode;   // BCD hh:mm:ss:ff from the high byte down
    uint32_t timecodeFrameCount;
    uint32_t timecodeRate;
    uint32_t reserved436;
    uint32_t reserved440[914];
};

// The header of frames of versions 1 and 2 (512 bytes); only these words are read.
struct OxelLegacyHeader {
    uint32_t reserved0[2];
    uint32_t dataOffset;
    uint32_t version;  // 1 or 2; also the data type of the converted header
    uint32_t width;
    uint32_t height;
    uint32_t reserved24[10];
    uint32_t frameRate;  // whole frames per second
    uint32_t timecode;
    uint32_t reserved72[110];
};

constexpr uint32_t kHeaderSize = 4096;
constexpr uint32_t kLegacyHeaderSize = 512;
constexpr uint32_t kLookLutBlockSize = 6144;
constexpr uint32_t kLookLutEntries = 4096;
constexpr uint32_t kInvalidLookLutOffset = 0xFFFFFFFFu;
// The bytes compared by content information: the recorded settings.
constexpr size_t kContentInformationBegin = 84;
constexpr size_t kContentInformationEnd = 352;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "frame headers are read in place");
static_assert(sizeof(OxelFileHeaderV3) == kHeaderSize, "header size");
static_assert(offsetof(OxelFileHeaderV3, dataOffset) == 8, "dataOffset");
static_assert(offsetof(OxelFileHeaderV3, version) == 12, "version");
static_assert(offsetof(OxelFileHeaderV3, width) == 20, "width");
static_assert(offsetof(OxelFileHeaderV3, height) == 24, "height");
static_assert(offsetof(OxelFileHeaderV3, dataType) == 28, "dataType");
static_assert(offsetof(OxelFileHeaderV3, reserved32) == 32, "word 32");
static_assert(offsetof(OxelFileHeaderV3, imageDataOffset) == 68, "imageDataOffset");
static_assert(offsetof(OxelFileHeaderV3, processingVersion) == 88, "processingVersion");
static_assert(offsetof(OxelFileHeaderV3, colorTemperature) == 92, "colorTemperature");
static_assert(offsetof(OxelFileHeaderV3, tint) == 96, "tint");
static_assert(offsetof(OxelFileHeaderV3, whiteBalance) == 100, "whiteBalance");
static_assert(offsetof(OxelFileHeaderV3, whiteBalanceBurntIn) == 112, "whiteBalanceBurntIn");
static_assert(offsetof(OxelFileHeaderV3, exposureIndex) == 116, "exposureIndex");
static_assert(offsetof(OxelFileHeaderV3, colorMode) == 188, "colorMode");
static_assert(offsetof(OxelFileHeaderV3, sharpness) == 192, "sharpness");
static_assert(offsetof(OxelFileHeaderV3, pixelAspect) == 196, "pixelAspect");
static_assert(offsetof(OxelFileHeaderV3, lookName) == 204, "lookName");
static_assert(offsetof(OxelFileHeaderV3, lookLutFlag) == 236, "lookLutFlag");
static_assert(offsetof(OxelFileHeaderV3, lookLutOffset) == 240, "lookLutOffset");
static_assert(offsetof(OxelFileHeaderV3, lookLutSize) == 244, "lookLutSize");
static_assert(offsetof(OxelFileHeaderV3, lookSaturation) == 252, "lookSaturation");
static_assert(offsetof(OxelFileHeaderV3, lookSlope) == 256, "lookSlope");
static_assert(offsetof(OxelFileHeaderV3, lookOffset) == 268, "lookOffset");
static_assert(offsetof(OxelFileHeaderV3, lookPower) == 280, "lookPower");
static_assert(offsetof(OxelFileHeaderV3, lookPrinterLights) == 292, "lookPrinterLights");
static_assert(offsetof(OxelFileHeaderV3, cameraKind) == 356, "cameraKind");
static_assert(offsetof(OxelFileHeaderV3, frameRate) == 420, "frameRate");
static_assert(offsetof(OxelFileHeaderV3, timecode) == 424, "timecode");
static_assert(offsetof(OxelFileHeaderV3, timecodeFrameCount) == 428, "timecodeFrameCount");
static_assert(offsetof(OxelFileHeaderV3, timecodeRate) == 432, "timecodeRate");
static_assert(offsetof(OxelFileHeaderV3, reserved436) == 436, "word 436");
static_assert(sizeof(OxelLegacyHeader) == kLegacyHeaderSize, "legacy header size");
static_assert(offsetof(OxelLegacyHeader, width) == 16, "legacy width");
static_assert(offsetof(OxelLegacyHeader, frameRate) == 64, "legacy frame rate");
static_assert(offsetof(OxelLegacyHeader, timecode) == 68, "legacy timecode");

}  // namespace ZariRarMeta
