#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "api/ZariRarErrorValue.h"
#include "core/Export.h"
#include "core/OxelFileHeaderV3.h"

namespace ZariRar {

// One frame header and the look LUT block that came with it.
class KESTRUNE_API RawImageMetadata {
public:
    RawImageMetadata();
    RawImageMetadata(const RawImageMetadata& other);
    RawImageMetadata& operator=(const RawImageMetadata& other);
    ~RawImageMetadata();

    ZariRarMeta::OxelFileHeaderV3& oxelFileHeader() { return header; }
    const ZariRarMeta::OxelFileHeaderV3& oxelFileHeader() const { return header; }

    // The block, or null when the frame brought none.
    const char* lookLut() const { return lut; }
    // The block's size in bytes (0 without a block).
    int lookLutBytes() const { return lutSize; }
    // Replaces the block with a copy of `size` bytes; a null or empty block
    // leaves none.
    void setLookLut(const char* data, int size);

    // Header bytes and blocks equal (both absent, or both present and equal).
    bool operator==(const RawImageMetadata& other) const;
    bool operator!=(const RawImageMetadata& other) const { return !(*this == other); }
    // The recorded settings (header bytes 84 to 351) are equal.
    bool compareByContentInformation(const RawImageMetadata& other) const;

    // Pins the layout hosts were built against.
    friend struct ExportedLayout;

private:
    KESTRUNE_HIDDEN void releaseLut();

    ZariRarMeta::OxelFileHeaderV3 header;
    char* lut;
    // The block's own size: a header's lookLutSize may say anything.
    int lutSize;
};

// The header of a frame held in memory; `size` is the frame's total size. A
// look LUT block is taken only when its description fits the frame.
KESTRUNE_API ErrorValue readFileHeaderFromMemory(RawImageMetadata& meta, const char* frame,
                                                 size_t size);
// The header of a frame in a file opened for binary reading and positioned at
// the frame's first byte; the file is checked as the memory form checks a buffer.
KESTRUNE_API ErrorValue readFileHeaderFromFile(RawImageMetadata& meta, FILE* file);

// 6144 bytes of two big-endian 12-bit entries in three bytes, into 4096 entries.
KESTRUNE_API void unpackLookLut(const unsigned char* block, unsigned short* out);

// Within 1e-6 of 23.976, 24, 25, 29.97, 30, 59.94 or 60.
KESTRUNE_API bool isKnownFrameRate(double rate);
// The known rate nearest to `rate`; of equally near ones the first listed above.
KESTRUNE_API double nearestFrameRate(double rate);

}  // namespace ZariRar
