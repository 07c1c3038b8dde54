#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Synthetic frames of the decoder's raw format, for tests, fuzz seeds,
// benchmarks and demonstrations: a test scene on a GRBG mosaic of 12-bit
// values, a header with the recorded settings, an optional look LUT, and raw
// word overrides and size changes for hostile frames.
namespace KestruneFrames {

enum class Scene { Flat, ColorBars, ZonePlate, SlantedEdge };
enum class SampleFormat { Packed12, Samples16 };
// A: no look LUT. B: the LUT between header and samples. C: the LUT after the
// samples. Legacy: the 512-byte header of versions 1 and 2, no LUT.
enum class Layout { A, B, C, Legacy };

// What the header records; defaults are a Torva frame that decodes under
// default settings.
struct HeaderFields {
    uint32_t processingVersion = 3;
    uint32_t colorTemperature = 5600;
    float tint = 0.0f;
    float whiteBalance[3] = {0.0f, 0.0f, 0.0f};
    uint32_t whiteBalanceBurntIn = 0;
    uint32_t exposureIndex = 200;
    uint32_t colorMode = 0;
    uint32_t sharpness = 100;
    float pixelAspect = 1.0f;
    std::string lookName = "none";  // at most 32 bytes are stored
    float lookSaturation = 1.0f;
    float lookSlope[3] = {1.0f, 1.0f, 1.0f};
    float lookOffset[3] = {0.0f, 0.0f, 0.0f};
    float lookPower[3] = {1.0f, 1.0f, 1.0f};
    bool printerLightsSet = false;  // unset ones are stored as the bit pattern 0xFFFFFFFF
    float lookPrinterLights[3] = {0.0f, 0.0f, 0.0f};
    uint32_t cameraKind = 0;  // 1 Q51, else Torva
    double frameRate = 24.0;
    uint32_t timecodeFrameCount = 0;  // the timecode is derived from it and the rate
};

// A 32-bit little-endian word written over the frame's bytes after it is built.
struct RawOverride {
    uint64_t offset = 0;
    uint32_t value = 0;
};

struct FrameSpec {
    uint32_t width = 96;
    uint32_t height = 72;
    Scene scene = Scene::ColorBars;
    uint16_t level = 1024;  // of the flat scene, 12 bits
    SampleFormat format = SampleFormat::Packed12;
    Layout layout = Layout::A;
    HeaderFields fields;
    std::vector<uint16_t> lookLut;  // 4096 entries of 12 bits; empty: identity
    std::vector<RawOverride> overrides;
    int64_t sizeChange = 0;  // bytes of zeros added (> 0) or cut from the end (< 0)
};

// The scene's samples in mosaic order (row 0 G R G R ..., row 1 B G B G ...).
std::vector<uint16_t> renderMosaic(const FrameSpec& spec);
// Eight 12-bit samples to three little-endian words; a partial last group is
// cut to the bytes a frame holds for it (2 x floor(3n / 4) in all).
std::vector<uint8_t> packSamples12(const std::vector<uint16_t>& samples);
// 4096 entries of 12 bits, two big-endian entries in three bytes.
std::vector<uint8_t> packLookLut(const std::vector<uint16_t>& entries);
// "hh:mm:ss:ff" in binary-coded decimal for a frame count at a rate.
uint32_t bcdTimecode(uint32_t frameCount, double frameRate);

// The whole frame.
std::vector<uint8_t> writeFrame(const FrameSpec& spec);
// Writes the frame to a file; false with `error` set when it cannot.
bool writeFrameFile(const FrameSpec& spec, const std::string& path, std::string& error);
// `count` frames with consecutive timecodes: "<stem>_000000<extension>" and on.
bool writeSequence(const FrameSpec& first, uint32_t count, const std::string& path,
                   std::vector<std::string>& written, std::string& error);
// The 4096 entries of a LUT file read by the library's LUT readers, resampled to
// 4096 entries and limited to 12 bits.
bool readLookLutFile(const std::string& path, std::vector<uint16_t>& entries, std::string& error);

}  // namespace KestruneFrames
