#pragma once

#include <string>

#include "amt-toolkit/ToolkitStatus.h"

namespace amt {

enum class Compression { DNxHD, DV, DVCPRO25, DVCPRO50 };
enum class FieldOrder { Progressive, TopFirst, BottomFirst };

struct FrameRate {
    int numerator = 0;
    int denominator = 1;
};

// What the two AmtMediaAttributes texts of a file say: the media to write
// (compressed text) and the samples that will be handed over (uncompressed text).
struct MediaDescription {
    std::string signalStandard;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    FieldOrder fieldOrder = FieldOrder::Progressive;
    FrameRate frameRate;
    Compression compression = Compression::DNxHD;
    int dnxhdClass = 0;     // 220, 145 or 36; 0 for the DV family
    int componentBits = 8;  // of the samples handed over: 8 or 10
    bool padded = false;    // pad lines come before each picture
    int audioTracks = 0;
    int audioBits = 16;
    int audioRate = 48000;
    std::string timecode;  // start timecode, ';' before the frames for drop frame
    bool hasTapeName = false;
    std::string tapeName;  // as given (ISO-8859-1)

    // Bytes of one video sample, pad included.
    size_t videoSampleBytes() const;
    int audioBytesPerSample() const { return audioBits / 8; }
};

// Most audio tracks one file can have.
constexpr int kMaxAudioTracks = 16;

// Reads both texts; on failure `description` is unspecified and the status
// says which value of which text is wrong.
ToolkitStatus parseMediaDescriptions(const char* compressed, const char* uncompressed,
                                     MediaDescription& description);

}  // namespace amt
