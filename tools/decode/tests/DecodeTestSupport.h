#pragma once

#include <stdlib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FrameWriter.h"

// What the decode tool's tests share: a folder of their own, file contents,
// TIFF samples and frames whose headers differ in version and look.
namespace DecodeTestSupport {

inline std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A TIFF's size and samples, or false when it is not 16-bit RGB.
inline bool readTiff(const std::string& path, uint32_t& width, uint32_t& height,
                     std::vector<uint16_t>& samples) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return false;
    }
    uint16_t bits = 0;
    uint16_t channels = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
    bool good = bits == 16 && channels == 3;
    samples.assign(size_t(width) * height * 3, 0);
    for (uint32_t y = 0; good && y < height; ++y) {
        good = TIFFReadScanline(tiff, samples.data() + size_t(y) * width * 3, y, 0) == 1;
    }
    TIFFClose(tiff);
    return good;
}

// A small frame of `scene`.
inline KestruneFrames::FrameSpec smallFrame(
    KestruneFrames::Scene scene = KestruneFrames::Scene::ColorBars) {
    KestruneFrames::FrameSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.scene = scene;
    return spec;
}

// Whether the TIFF at `path` holds the picture of a frame of `spec` (its
// first sample tells the scenes apart).
inline bool holdsPictureOf(const std::string& path, const KestruneFrames::FrameSpec& spec) {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples;
    return readTiff(path, width, height, samples) &&
           samples[0] == KestruneFrames::renderMosaic(spec)[0];
}

// A fresh folder under /tmp, removed with everything in it; `path` is empty
// when it could not be made.
class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/kestrune-decode-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) {
            path = pattern;
        }
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // The names in a sub-folder ("" for the folder itself), sorted.
    std::vector<std::string> entries(const std::string& sub) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(*this / sub)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path;
};

// A folder of exactly `length` bytes below `base`, made of nested folders of
// at most 200 bytes a name; "" when it cannot be made.
inline std::string deepFolder(const std::string& base, size_t length) {
    std::string deep = base;
    while (deep.size() < length) {
        const size_t room = length - deep.size() - 1;
        // A step never leaves room for a "/" alone.
        const size_t name = room <= 200 ? room : std::min<size_t>(200, room - 2);
        if (name == 0) {
            return std::string();
        }
        deep += "/" + std::string(name, 'd');
        std::error_code error;
        if (!std::filesystem::create_directory(deep, error) || error) {
            return std::string();
        }
    }
    return deep.size() == length ? deep : std::string();
}

// Frames that a decoder reading headers one after the other could mix up: a
// version 4 frame with a look and its LUT, a version 3 frame, a version 4
// frame whose LUT flag 2 keeps whatever LUT the settings hold, a legacy frame.
struct HeaderMix {
    KestruneFrames::FrameSpec look;
    KestruneFrames::FrameSpec plain;
    KestruneFrames::FrameSpec keepLut;
    KestruneFrames::FrameSpec legacy;

    explicit HeaderMix(uint32_t size) {
        look.width = size;
        look.height = size;
        look.layout = KestruneFrames::Layout::B;
        look.fields.processingVersion = 4;
        look.fields.lookName = "warm";
        for (uint32_t i = 0; i < 4096; ++i) {
            look.lookLut.push_back(static_cast<uint16_t>(4095 - i));
        }
        plain = look;
        plain.layout = KestruneFrames::Layout::A;
        plain.fields.processingVersion = 3;
        keepLut = plain;
        keepLut.fields.processingVersion = 4;
        keepLut.overrides.push_back({236, 2});  // the header's look LUT flag
        legacy = plain;
        legacy.layout = KestruneFrames::Layout::Legacy;
        legacy.fields.processingVersion = 1;
    }
};

}  // namespace DecodeTestSupport
