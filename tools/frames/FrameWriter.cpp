/*
 * Builds synthetic raw frames for testing and writes them to disk. renderMosaic turns a scene into
 * one sample per pixel in a 2x2 colour pattern. sampleBytes stores those samples packed at 12 bits
 * or as 16-bit little-endian words. writeFrame puts a legacy or V3 header in front, places a look
 * table according to the layout, then applies raw overrides and a size change. writeFrameFile
 * passes the finished bytes to writeFileWhole, and writeSequence repeats that with numbered paths
 * and a rising timecode. readLookLutFile loads a table from disk and resamples it to the entry
 * count the frame needs.
 */
#include "FrameWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "FrameFile.h"
#include "core/OxelFileHeaderV3.h"
#include "core/ZMlut.h"

namespace KestruneFrames {

namespace {

using ZariRarMeta::OxelFileHeaderV3;
using ZariRarMeta::OxelLegacyHeader;

constexpr uint32_t kLutEntries = ZariRarMeta::kLookLutEntries;
constexpr uint32_t kLutBytes = ZariRarMeta::kLookLutBlockSize;
// The largest 12-bit value. Flat levels are clamped to it, and a loaded table with a larger entry
// is treated as 16-bit.
constexpr uint32_t kMaxSample = 4095;

struct Rgb {
    uint16_t r, g, b;
};

Rgb colorBar(uint32_t x, uint32_t width) {
    // White, yellow, cyan, green, magenta, red, blue, black.
    static const bool bars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                    {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    // The bar index is x*8/width, clamped to 7. For example, width 1920 and x 1000 give 8000/1920
    // = 4, which is magenta. Using max(width, 1) stops a zero width from dividing by zero, and the
    // 64-bit product cannot overflow.
    const uint64_t bar = std::min<uint64_t>(7, uint64_t(x) * 8 / std::max<uint32_t>(width, 1));
    const uint16_t high = 3000;
    const uint16_t low = 256;
    return {bars[bar][0] ? high : low, bars[bar][1] ? high : low, bars[bar][2] ? high : low};
}

uint16_t zonePlate(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    // The ring frequency reaches the sampling limit at the corners.
    const double dx = x - width / 2.0;
    const double dy = y - height / 2.0;
    const double maxRadius = std::max(1.0, std::hypot(width / 2.0, height / 2.0));
    // The phase grows as r²·π/(2R), so its rate of change per pixel is π·r/R. At the corner r
    // equals R, which gives π per pixel. Samples stay in 248..3848.
    const double phase = M_PI / (2.0 * maxRadius) * (dx * dx + dy * dy);
    return static_cast<uint16_t>(std::lround(2048.0 + 1800.0 * std::cos(phase)));
}

uint16_t slantedEdge(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    // About 5 degrees from vertical through the centre.
    const double slope = std::tan(5.0 * M_PI / 180.0);
    const double dx = x - width / 2.0;
    const double dy = y - height / 2.0;
    // Pixels left of a line tilted by dy·tan5° are dark. For example, at dy 100 the edge falls
    // near dx 8.7.
    return dx < slope * dy ? 512 : 3072;
}

Rgb sceneAt(const FrameSpec& spec, uint32_t x, uint32_t y) {
    switch (spec.scene) {
        case Scene::Flat: {
            const uint16_t v = std::min<uint16_t>(spec.level, kMaxSample);
            return {v, v, v};
        }
        case Scene::ColorBars:
            return colorBar(x, spec.width);
        case Scene::ZonePlate: {
            const uint16_t v = zonePlate(x, y, spec.width, spec.height);
            return {v, v, v};
        }
        case Scene::SlantedEdge: {
            const uint16_t v = slantedEdge(x, y, spec.width, spec.height);
            return {v, v, v};
        }
    }
    // Reached only when the scene value matches none of the cases; the pixel is black.
    return {0, 0, 0};
}

void putWord(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value) {
    // Writes the value little-endian and drops any byte past the end. An override at size-2 keeps
    // only its low two bytes, and one at or past the end writes nothing.
    for (uint64_t b = 0; b < 4 && offset + b < bytes.size(); ++b) {
        bytes[offset + b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

std::vector<uint8_t> sampleBytes(const FrameSpec& spec) {
    const std::vector<uint16_t> mosaic = renderMosaic(spec);
    if (spec.format == SampleFormat::Packed12) {
        return packSamples12(mosaic);
    }
    // Two bytes per sample, low byte first.
    std::vector<uint8_t> bytes(mosaic.size() * 2);
    for (size_t i = 0; i < mosaic.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(mosaic[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(mosaic[i] >> 8);
    }
    return bytes;
}

void fillHeader(const FrameSpec& spec, OxelFileHeaderV3& h) {
    const HeaderFields& f = spec.fields;
    h.version = 3;
    h.dataOffset = ZariRarMeta::kHeaderSize;
    h.width = spec.width;
    h.height = spec.height;
    h.dataType = spec.format == SampleFormat::Packed12 ? 1 : 2;
    h.processingVersion = f.processingVersion;
    h.colorTemperature = f.colorTemperature;
    h.tint = f.tint;
    for (int c = 0; c < 3; ++c) {
        h.whiteBalance[c] = f.whiteBalance[c];
        h.lookSlope[c] = f.lookSlope[c];
        h.lookOffset[c] = f.lookOffset[c];
        h.lookPower[c] = f.lookPower[c];
        if (f.printerLightsSet) {
            h.lookPrinterLights[c] = f.lookPrinterLights[c];
        } else {
            // With no printer lights given, each field takes the all-ones bit pattern, copied
            // bytewise rather than assigned.
            const uint32_t unset = 0xFFFFFFFFu;
            std::memcpy(&h.lookPrinterLights[c], &unset, sizeof unset);
        }
    }
    h.whiteBalanceBurntIn = f.whiteBalanceBurntIn;
    h.exposureIndex = f.exposureIndex;
    h.colorMode = f.colorMode;
    h.sharpness = f.sharpness;
    h.pixelAspect = f.pixelAspect;
    // The name is cut to the field's size. No terminator is added when it fills the field; shorter
    // names leave the zeros from the value-initialised header.
    std::memcpy(h.lookName, f.lookName.data(), std::min(f.lookName.size(), sizeof h.lookName));
    h.lookSaturation = f.lookSaturation;
    h.cameraKind = f.cameraKind;
    // Thousandths of a frame per second, so 23.976 gives 23976. The timecode rate is the same
    // value with its top bit cleared.
    const uint32_t rate = static_cast<uint32_t>(std::lround(f.frameRate * 1000.0));
    h.frameRate = rate;
    h.timecodeRate = rate & 0x7FFFFFFFu;
    h.timecodeFrameCount = f.timecodeFrameCount;
    h.timecode = bcdTimecode(f.timecodeFrameCount, f.frameRate);
}

std::vector<uint8_t> writeLegacy(const FrameSpec& spec, const std::vector<uint8_t>& samples) {
    OxelLegacyHeader legacy{};
    legacy.dataOffset = ZariRarMeta::kLegacyHeaderSize;
    legacy.version = spec.format == SampleFormat::Packed12 ? 1 : 2;
    legacy.width = spec.width;
    legacy.height = spec.height;
    // The legacy header holds whole frames per second, so 23.976 becomes 24.
    legacy.frameRate = static_cast<uint32_t>(std::lround(spec.fields.frameRate));
    legacy.timecode = bcdTimecode(spec.fields.timecodeFrameCount, spec.fields.frameRate);
    std::vector<uint8_t> frame(sizeof legacy);
    std::memcpy(frame.data(), &legacy, sizeof legacy);
    frame.insert(frame.end(), samples.begin(), samples.end());
    // Frames held in memory are read only from 4096 bytes on.
    if (frame.size() < ZariRarMeta::kHeaderSize) {
        frame.resize(ZariRarMeta::kHeaderSize, 0);
    }
    return frame;
}

std::string numberedPath(const std::string& path, uint32_t index) {
    const size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder, not an extension. So "a/b.oxel" with index
    // 3 gives "a/b_000003.oxel", and "out.d/frame" gives "out.d/frame_000003".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        dot = path.size();
    }
    char number[16];
    snprintf(number, sizeof number, "_%06u", index);
    return path.substr(0, dot) + number + path.substr(dot);
}

}  // namespace

std::vector<uint16_t> renderMosaic(const FrameSpec& spec) {
    std::vector<uint16_t> mosaic(size_t(spec.width) * spec.height);
    for (uint32_t y = 0; y < spec.height; ++y) {
        for (uint32_t x = 0; x < spec.width; ++x) {
            const Rgb rgb = sceneAt(spec, x, y);
            // Even row, odd column takes red; odd row, even column takes blue; the two other
            // positions take green.
            const bool evenRow = y % 2 == 0;
            const bool evenColumn = x % 2 == 0;
            uint16_t value = rgb.g;
            if (evenRow && !evenColumn) {
                value = rgb.r;
            } else if (!evenRow && evenColumn) {
                value = rgb.b;
            }
            mosaic[size_t(y) * spec.width + x] = value;
        }
    }
    return mosaic;
}

std::vector<uint8_t> packSamples12(const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() / 8 * 12 + 12);
    for (size_t k = 0; k < samples.size(); k += 8) {
        uint32_t s[8] = {};
        for (size_t i = 0; i < 8 && k + i < samples.size(); ++i) {
            s[i] = samples[k + i] & 0xFFF;
        }
        // Three 32-bit words, each stored little-endian. For example, sample 1 fills bits 20-31 of
        // the first word, sample 0 fills bits 8-19, and the top eight bits of sample 3 fill bits
        // 0-7.
        const uint32_t words[3] = {
            (s[1] << 20) | (s[0] << 8) | (s[3] >> 4),
            ((s[3] & 0xF) << 28) | (s[2] << 16) | (s[5] << 4) | (s[4] >> 8),
            ((s[4] & 0xFF) << 24) | (s[7] << 12) | s[6],
        };
        for (uint32_t word : words) {
            for (int b = 0; b < 4; ++b) {
                bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
            }
        }
    }
    bytes.resize(2 * ((3 * samples.size()) / 4));
    return bytes;
}

std::vector<uint8_t> packLookLut(const std::vector<uint16_t>& entries) {
    std::vector<uint8_t> block(kLutBytes, 0);
    // Each pair of 12-bit entries becomes three bytes, high bits first: even 0xABC and odd 0x123
    // become AB C1 23. Missing entries are zero, and entries past kLutEntries are ignored.
    for (uint32_t j = 0; j < kLutEntries / 2; ++j) {
        const uint32_t even = 2 * j < entries.size() ? entries[2 * j] & 0xFFF : 0;
        const uint32_t odd = 2 * j + 1 < entries.size() ? entries[2 * j + 1] & 0xFFF : 0;
        block[3 * j] = static_cast<uint8_t>(even >> 4);
        block[3 * j + 1] = static_cast<uint8_t>(((even & 0xF) << 4) | (odd >> 8));
        block[3 * j + 2] = static_cast<uint8_t>(odd & 0xFF);
    }
    return block;
}

uint32_t bcdTimecode(uint32_t frameCount, double frameRate) {
    // The rate is rounded and at least 1, so a zero rate cannot divide by zero. For example, count
    // 90061 at 24 gives 13 frames and 3752 seconds, so 01:02:32:13, packed as 0x01023213. Hours
    // wrap at 24.
    const uint32_t perSecond = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(frameRate)));
    const uint32_t frames = frameCount % perSecond;
    const uint32_t totalSeconds = frameCount / perSecond;
    const uint32_t seconds = totalSeconds % 60;
    const uint32_t minutes = totalSeconds / 60 % 60;
    const uint32_t hours = totalSeconds / 3600 % 24;
    auto bcd = [](uint32_t v) { return ((v / 10) << 4) | (v % 10); };
    return (bcd(hours) << 24) | (bcd(minutes) << 16) | (bcd(seconds) << 8) | bcd(frames % 100);
}

std::vector<uint8_t> writeFrame(const FrameSpec& spec) {
    const std::vector<uint8_t> samples = sampleBytes(spec);
    std::vector<uint8_t> frame;
    if (spec.layout == Layout::Legacy) {
        frame = writeLegacy(spec, samples);
    } else {
        OxelFileHeaderV3 header{};
        fillHeader(spec, header);
        // An empty table becomes the ramp 0, 1, 2 …; packing keeps the low 12 bits of each entry.
        std::vector<uint16_t> entries = spec.lookLut;
        if (entries.empty()) {
            for (uint32_t i = 0; i < kLutEntries; ++i) {
                entries.push_back(static_cast<uint16_t>(i));
            }
        }
        const std::vector<uint8_t> lut = packLookLut(entries);
        const uint32_t payload = static_cast<uint32_t>(samples.size());
        header.imageDataOffset = ZariRarMeta::kHeaderSize;
        // Layout A sets no table flag and stores no table. Every other layout sets the flag and
        // size, but only B and C place the table: B puts it between header and samples, and C puts
        // it after the samples.
        if (spec.layout != Layout::A) {
            header.lookLutFlag = 1;
            header.lookLutSize = kLutBytes;
        }
        if (spec.layout == Layout::B) {
            header.lookLutOffset = ZariRarMeta::kHeaderSize;
            header.imageDataOffset = ZariRarMeta::kHeaderSize + kLutBytes;
        } else if (spec.layout == Layout::C) {
            header.lookLutOffset = ZariRarMeta::kHeaderSize + payload;
        }
        // The header struct's bytes go first, exactly as they sit in memory.
        frame.resize(sizeof header);
        std::memcpy(frame.data(), &header, sizeof header);
        if (spec.layout == Layout::B) {
            frame.insert(frame.end(), lut.begin(), lut.end());
        }
        frame.insert(frame.end(), samples.begin(), samples.end());
        if (spec.layout == Layout::C) {
            frame.insert(frame.end(), lut.begin(), lut.end());
        }
    }
    // Overrides run after assembly and in order, so a later one at the same offset wins. They may
    // change the header, the table or the samples.
    for (const RawOverride& o : spec.overrides) {
        putWord(frame, o.offset, o.value);
    }
    // A positive change appends zero bytes. A negative change truncates, but never below an empty
    // frame.
    if (spec.sizeChange > 0) {
        frame.resize(frame.size() + static_cast<size_t>(spec.sizeChange), 0);
    } else if (spec.sizeChange < 0) {
        frame.resize(frame.size() - std::min<size_t>(frame.size(), size_t(-spec.sizeChange)));
    }
    return frame;
}

bool writeFrameFile(const FrameSpec& spec, const std::string& path, std::string& error) {
    const std::vector<uint8_t> frame = writeFrame(spec);
    const FileWrite written = writeFileWhole(frame, path);
    if (written.error != 0) {
        // The message says "cannot open" or "cannot write" according to whether the file was open
        // when the write failed.
        error = written.message(path);
        return false;
    }
    return true;
}

bool writeSequence(const FrameSpec& first, uint32_t count, const std::string& path,
                   std::vector<std::string>& written, std::string& error) {
    FrameSpec spec = first;
    // Numbering starts at 0 while the timecode starts at the first spec's count. The first failure
    // stops the loop, and files already written stay listed in `written`.
    for (uint32_t i = 0; i < count; ++i) {
        spec.fields.timecodeFrameCount = first.fields.timecodeFrameCount + i;
        const std::string name = numberedPath(path, i);
        if (!writeFrameFile(spec, name, error)) {
            return false;
        }
        written.push_back(name);
    }
    return true;
}

bool readLookLutFile(const std::string& path, std::vector<uint16_t>& entries, std::string& error) {
    ZMlut<unsigned short> lut(1, kLutEntries);
    ErrorValue read;
    try {
        // Sizing the table from the file throws what it cannot make sense of.
        read = lut.readFileFromDisk(path, ZMlut<unsigned short>::FILE_AUTOMATIC, true);
    } catch (const ErrorValue& failure) {
        // A thrown ErrorValue is handled the same way as a returned one.
        read = failure;
    }
    if (read.isError()) {
        error = read.getMsg();
        return false;
    }
    if (lut.isEmpty()) {
        error = path + " holds no table";
        return false;
    }
    ZMlut<unsigned short> resampled(0, 0);
    const ErrorValue interpolated =
        resampled.interpolate(lut, kLutEntries, ZMlut<unsigned short>::LINEAR);
    if (interpolated.isError()) {
        error = interpolated.getMsg();
        return false;
    }
    const unsigned short* first = resampled.channel(0);
    const unsigned short largest = *std::max_element(first, first + kLutEntries);
    entries.assign(first, first + kLutEntries);
    // Any entry above 4095 marks the table as 16-bit, and every entry is shifted down four bits:
    // 65535 becomes 4095. Otherwise the entries are kept unchanged as 12-bit values.
    if (largest > kMaxSample) {
        // A 16-bit table: its top 12 bits.
        for (uint16_t& e : entries) {
            e = static_cast<uint16_t>(e >> 4);
        }
    }
    return true;
}

}  // namespace KestruneFrames
