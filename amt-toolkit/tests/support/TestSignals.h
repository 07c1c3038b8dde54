#pragma once

#include <cstdint>
#include <vector>

#include "amt-toolkit/tests/support/ExportRows.h"

namespace amt_test {

struct Ycc {
    int y;
    int cb;
    int cr;
};

// A packed Cb Y Cr Y frame as the host hands it over (pad lines first for
// 576 and 480 lines): colour bars over the top two thirds and a luma ramp
// below that moves 8 pixels a frame.
std::vector<uint8_t> makeFrame(const ExportRow& row, int frameNumber);
// The colour makeFrame puts at (x, y), in the row's sample bits.
Ycc frameColour(const ExportRow& row, int frameNumber, int x, int y);

// Samples per frame at 48 kHz for frame f of a row's rate, as the export
// node counts them: s(f + 1) - s(f) with s(k) = floor(48000 k / fps + 0.5).
int audioSamplesOfFrame(const ExportRow& row, int frameNumber);
// A mono chunk of n samples of a tone; bits 16 or 24 (packed little-endian).
std::vector<uint8_t> makeAudioChunk(int track, int64_t firstSample, int samples, int bits);

}  // namespace amt_test
