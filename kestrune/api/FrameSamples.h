#pragma once

#include <cstdint>

#include "api/ZariRarErrorValue.h"
#include "core/OxelFileHeaderV3.h"

namespace ZariRarPrivate {

// Where the samples of a frame lie and how they are stored. Every size is
// 64-bit: the header's words come from outside.
struct FrameSamples {
    uint64_t start = 0;  // first sample byte from the start of the frame
    uint64_t bytes = 0;  // sample bytes that follow it
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dataType = 0;
    uint64_t sampleCount() const { return uint64_t(width) * height; }
};

enum SampleDataType : uint32_t {
    kPacked12Bit = 1,
    kSamples16Bit = 2,
    kBayer16Bit = 4,
};

// Widest and highest frame the decoder takes; also keeps every sample count and
// offset of the road within 32 bits.
constexpr uint32_t kMaxFrameDimension = 16384;

// Checks the data type, the size and the sample block of a frame of
// `frameSize` bytes whose header has been read, and says where the samples
// are. The samples always lie inside the frame when this succeeds.
ZariRar::ErrorValue locateFrameSamples(const ZariRarMeta::OxelFileHeaderV3& header,
                                       uint64_t frameSize, FrameSamples& samples);

}  // namespace ZariRarPrivate
