#pragma once

#include <cstdint>

// Bit-depth scaling of mosaic samples to 16 bits: every sample is shifted
// left, and one beyond the declared depth saturates at 65535 rather than
// wrapping, so that it stays bright.
namespace SampleScaling {

// The left shift that brings a depth to 16 bits: 4 for 12, 2 for 14, else 0.
int scaleShiftOf(int bitDepth);

// count samples in place; the result equals min(sample << shift, 65535).
void scaleSamples(uint16_t* samples, int32_t count, int shift);

// Whether scaleSamples may use the widest vectors the machine has (the
// start); for tests of the narrower path.
void allowWideVectors(bool allowed);

}  // namespace SampleScaling
