/*
 * Reads one frame's header, from a FILE positioned at the frame's start or from a memory buffer,
 * into a RawImageMetadata. Version 3 headers are taken as stored; version 1 and 2 headers are read
 * again in their legacy layout and converted into the version 3 form with fixed defaults. When a
 * version 3 header flags a look LUT, its size and place are checked against the frame size and the
 * block is copied into the metadata, which owns that copy. The public readers turn any exception
 * into an ErrorValue.
 */
#include "api/RawImageMetadata.h"

#include <sys/types.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

using ZariRarMeta::OxelFileHeaderV3;
using ZariRarMeta::OxelLegacyHeader;

constexpr double kKnownFrameRates[] = {23.976, 24.0, 25.0, 29.97, 30.0, 59.94, 60.0};
constexpr double kFrameRateTolerance = 1e-6;

// High nibble is tens, low nibble units: 0x59 gives 5*10+9 = 59. Nibbles above 9 are not refused.
uint32_t decodeBcdByte(uint32_t byte) {
    return (byte >> 4) * 10 + (byte & 15);
}

// The fields of a legacy header in the current form; the memory reader also
// derives the frame rate and the timecode fields.
void convertLegacyHeader(const OxelLegacyHeader& legacy, OxelFileHeaderV3& header, bool withTime) {
    // Zeroing first leaves every version 3 field not set below at 0.
    std::memset(&header, 0, sizeof header);
    header.dataOffset = legacy.dataOffset;
    header.width = legacy.width;
    header.height = legacy.height;
    header.dataType = legacy.version;
    header.reserved32 = 0;
    header.exposureIndex = 200;
    header.pixelAspect = 1.0f;
    header.sharpness = 100;
    header.colorTemperature = 5600;
    header.tint = 0.0f;
    header.whiteBalanceBurntIn = 1;
    header.cameraKind = 1;
    // The file reader passes false, so legacy headers read from a file keep timecode and
    // frame-rate fields at 0.
    if (!withTime) {
        return;
    }
    // The timecode holds hours, minutes, seconds and frames as BCD bytes from high to low:
    // 0x01020304 at rate 25 gives ((1*60+2)*60+3)*25+4 = 93079 frames.
    const uint64_t rate = legacy.frameRate;
    const uint32_t t = legacy.timecode;
    const uint64_t hours = decodeBcdByte(t >> 24);
    const uint64_t minutes = decodeBcdByte((t >> 16) & 0xFF);
    const uint64_t seconds = decodeBcdByte((t >> 8) & 0xFF);
    const uint64_t frames = decodeBcdByte(t & 0xFF);
    header.timecode = t;
    // Metadata words: a rate beyond any camera's wraps as the words do.
    header.timecodeFrameCount =
        static_cast<uint32_t>(((hours * 60 + minutes) * 60 + seconds) * rate + frames);
    // The rate in thousandths, kept to 31 bits: 25 gives 25000.
    header.timecodeRate = static_cast<uint32_t>(rate * 1000) & 0x7FFFFFFFu;
    header.reserved436 = 0;
    const double fps = static_cast<double>(rate);
    // Of whole-number rates only 24, 25, 30 and 60 are in the known list; 29 is snapped to 29.97
    // and stored as 29970.
    if (ZariRar::isKnownFrameRate(fps)) {
        header.frameRate = static_cast<uint32_t>(rate * 1000);
    } else {
        header.frameRate =
            static_cast<uint32_t>(std::lround(ZariRar::nearestFrameRate(fps) * 1000));
    }
}

// The three rules for a look LUT block in a frame of `frameSize` bytes.
ZariRar::ErrorValue checkLookLut(const OxelFileHeaderV3& header, uint64_t frameSize) {
    // The block must be exactly the fixed size, its offset must not be the sentinel, and it must
    // end within the frame; the end is summed in 64 bits so an offset near the 32-bit limit cannot
    // wrap.
    if (header.lookLutSize != ZariRarMeta::kLookLutBlockSize) {
        return ZariRar::ErrorValue(
            "Error reading meta data from file. Incorrect LUT size: %u when expecting LUT with "
            "size of 6144. Corrupt header?",
            header.lookLutSize);
    }
    if (header.lookLutOffset == ZariRarMeta::kInvalidLookLutOffset) {
        return ZariRar::ErrorValue(
            "Error reading meta data from file. Look LUT offset set invalid 0xFFFFFFFF");
    }
    const uint64_t end = uint64_t(header.lookLutOffset) + ZariRarMeta::kLookLutBlockSize;
    if (end > frameSize) {
        return ZariRar::ErrorValue(
            "Error reading meta data from file. Incorrect file size: %llu. Should be: %llu",
            static_cast<unsigned long long>(frameSize), static_cast<unsigned long long>(end));
    }
    return ZariRar::ErrorValue();
}

// The item count is printed as an int.
ZariRar::ErrorValue freadFailure(size_t items) {
    return ZariRar::ErrorValue("Error reading meta data from file (result from fread =  %d)",
                               static_cast<int>(items));
}

ZariRar::ErrorValue readHeaderFromFile(ZariRar::RawImageMetadata& meta, FILE* file) {
    if (file == nullptr) {
        return ZariRar::ErrorValue("Error reading meta data from file. No file given");
    }
    // The frame size runs from the current position to the end of the file, and the position is
    // put back before reading; it is used only to bound the LUT block.
    const off_t start = ftello(file);
    if (start < 0 || fseeko(file, 0, SEEK_END) != 0) {
        return ZariRar::ErrorValue("Error reading meta data from file. Cannot determine its size");
    }
    const off_t end = ftello(file);
    if (end < start || fseeko(file, start, SEEK_SET) != 0) {
        return ZariRar::ErrorValue("Error reading meta data from file. Cannot determine its size");
    }
    const uint64_t frameSize = static_cast<uint64_t>(end - start);
    OxelFileHeaderV3& header = meta.oxelFileHeader();
    // The header is read as raw struct bytes straight into the metadata, so a short read can leave
    // it partly overwritten.
    const size_t items = fread(&header, sizeof header, 1, file);
    if (items != 1) {
        return freadFailure(items);
    }
    if (header.version == 3) {
        if (header.lookLutFlag != 1) {
            return ZariRar::ErrorValue();
        }
        ZariRar::ErrorValue result = checkLookLut(header, frameSize);
        if (result.isError()) {
            return result;
        }
        char block[ZariRarMeta::kLookLutBlockSize];
        // The LUT offset counts from the frame's start, not from the start of the file.
        if (fseeko(file, start + static_cast<off_t>(header.lookLutOffset), SEEK_SET) != 0) {
            return freadFailure(0);
        }
        const size_t blocks = fread(block, sizeof block, 1, file);
        if (blocks != 1) {
            return freadFailure(blocks);
        }
        meta.setLookLut(block, sizeof block);
        return ZariRar::ErrorValue();
    }
    if (header.version == 1 || header.version == 2) {
        // The same bytes are read again in the legacy layout; convertLegacyHeader then clears and
        // rewrites the whole version 3 header.
        OxelLegacyHeader legacy;
        if (fseeko(file, start, SEEK_SET) != 0) {
            return freadFailure(0);
        }
        const size_t legacyItems = fread(&legacy, sizeof legacy, 1, file);
        if (legacyItems != 1) {
            return freadFailure(legacyItems);
        }
        convertLegacyHeader(legacy, header, false);
        return ZariRar::ErrorValue();
    }
    return ZariRar::ErrorValue(
        "Error reading meta data from file. Incorrect version of ZARIRAR data");
}

ZariRar::ErrorValue readHeaderFromMemory(ZariRar::RawImageMetadata& meta, const char* frame,
                                         size_t size) {
    if (frame == nullptr || size < ZariRarMeta::kHeaderSize) {
        return ZariRar::ErrorValue("Input file is too small, please check your input data!");
    }
    OxelFileHeaderV3& header = meta.oxelFileHeader();
    std::memcpy(&header, frame, sizeof header);
    if (header.version == 3) {
        if (header.lookLutFlag != 1) {
            return ZariRar::ErrorValue();
        }
        ZariRar::ErrorValue result = checkLookLut(header, size);
        if (result.isError()) {
            return result;
        }
        // checkLookLut has ensured offset plus block size is at most size, so the copied block
        // lies within the buffer.
        meta.setLookLut(frame + header.lookLutOffset, ZariRarMeta::kLookLutBlockSize);
        return ZariRar::ErrorValue();
    }
    if (header.version == 1 || header.version == 2) {
        OxelLegacyHeader legacy;
        std::memcpy(&legacy, frame, sizeof legacy);
        // Only the memory path derives the timecode fields and the frame rate.
        convertLegacyHeader(legacy, header, true);
        return ZariRar::ErrorValue();
    }
    return ZariRar::ErrorValue(
        "Error reading meta data from file. Incorrect version %u of ZARIRAR data", header.version);
}

}  // namespace

namespace ZariRar {

// A null lut with lutSize 0 means the metadata has no look LUT.
RawImageMetadata::RawImageMetadata() : header{}, lut(nullptr), lutSize(0) {}

// The copy gets its own LUT buffer through setLookLut, so the two never share memory.
RawImageMetadata::RawImageMetadata(const RawImageMetadata& other)
    : header(other.header), lut(nullptr), lutSize(0) {
    setLookLut(other.lut, other.lutSize);
}

RawImageMetadata& RawImageMetadata::operator=(const RawImageMetadata& other) {
    if (this != &other) {
        header = other.header;
        setLookLut(other.lut, other.lutSize);
    }
    return *this;
}

RawImageMetadata::~RawImageMetadata() {
    releaseLut();
}

void RawImageMetadata::releaseLut() {
    delete[] lut;
    lut = nullptr;
    lutSize = 0;
}

// Passing the current buffer returns early, so it is not freed before being copied; null data or a
// size of 0 or less leaves no LUT.
void RawImageMetadata::setLookLut(const char* data, int size) {
    if (data == lut) {
        return;
    }
    releaseLut();
    if (data == nullptr || size <= 0) {
        return;
    }
    lut = new char[static_cast<size_t>(size)];
    std::memcpy(lut, data, static_cast<size_t>(size));
    lutSize = size;
}

// Headers are compared byte for byte, reserved fields included; two without a LUT are equal, one
// with and one without are not.
bool RawImageMetadata::operator==(const RawImageMetadata& other) const {
    if (std::memcmp(&header, &other.header, sizeof header) != 0) {
        return false;
    }
    if (lut == nullptr || other.lut == nullptr) {
        return lut == nullptr && other.lut == nullptr;
    }
    return lutSize == other.lutSize && std::memcmp(lut, other.lut, lutSize) == 0;
}

// Only the header bytes between the content-information bounds take part, so other fields may
// differ.
bool RawImageMetadata::compareByContentInformation(const RawImageMetadata& other) const {
    const char* mine = reinterpret_cast<const char*>(&header);
    const char* theirs = reinterpret_cast<const char*>(&other.header);
    return std::memcmp(
               mine + ZariRarMeta::kContentInformationBegin,
               theirs + ZariRarMeta::kContentInformationBegin,
               ZariRarMeta::kContentInformationEnd - ZariRarMeta::kContentInformationBegin) == 0;
}

// The catch-all turns any exception, such as a failed allocation in setLookLut, into an error
// value.
ErrorValue readFileHeaderFromMemory(RawImageMetadata& meta, const char* frame, size_t size) {
    try {
        return readHeaderFromMemory(meta, frame, size);
    } catch (...) {
        return ErrorValue("Error reading meta data from buffer. Unknown exception.");
    }
}

ErrorValue readFileHeaderFromFile(RawImageMetadata& meta, FILE* file) {
    try {
        return readHeaderFromFile(meta, file);
    } catch (...) {
        return ErrorValue("Error reading meta data from file. Unknown exception.");
    }
}

// Every 3 bytes pack two 12-bit entries: bytes AB CD EF give 0xABC and 0xDEF. `out` needs
// kLookLutEntries slots.
void unpackLookLut(const unsigned char* block, unsigned short* out) {
    for (uint32_t j = 0; j < ZariRarMeta::kLookLutEntries / 2; ++j) {
        const unsigned char* b = block + 3 * j;
        out[2 * j] = static_cast<unsigned short>((b[0] << 4) | (b[1] >> 4));
        out[2 * j + 1] = static_cast<unsigned short>(((b[1] & 0xF) << 8) | b[2]);
    }
}

// A rate counts as known when it is within 1e-6 of a listed one.
bool isKnownFrameRate(double rate) {
    for (double known : kKnownFrameRates) {
        if (std::fabs(rate - known) <= kFrameRateTolerance) {
            return true;
        }
    }
    return false;
}

// A listed rate within tolerance is returned as is; otherwise the closest one wins, and on a tie
// the earlier entry is kept because the comparison is strict.
double nearestFrameRate(double rate) {
    for (double known : kKnownFrameRates) {
        if (std::fabs(rate - known) <= kFrameRateTolerance) {
            return known;
        }
    }
    double nearest = kKnownFrameRates[0];
    double nearestDistance = std::fabs(rate - nearest);
    for (double known : kKnownFrameRates) {
        const double distance = std::fabs(rate - known);
        if (distance < nearestDistance) {
            nearest = known;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace ZariRar
