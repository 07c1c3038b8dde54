#pragma once

#include <cstdint>
#include <vector>

#include "api/ZariRarErrorValue.h"
#include "framework/ParallelProcessor.h"

namespace ZariRarPrivate {

// Turns 12-bit samples packed eight to three little-endian 32-bit words into
// one 16-bit word each, in contiguous stripes of whole 8-sample groups, one
// stripe per thread. The stripes stay while the thread count and the frame
// size do.
class Unpacker : public GenericParallelProcessor {
public:
    struct Stripe {
        int64_t sourceWord = 0;       // 32-bit words from the start of the samples
        int64_t destinationWord = 0;  // 32-bit words (sample pairs) of the output
        int64_t sampleCount = 0;      // 0 or less: nothing to do
    };

    Unpacker() = default;

    // Builds the stripes for `threads` threads unless they were made for this
    // geometry already.
    ::ErrorValue setupStripes(int32_t threads, int32_t width, int32_t height);
    ::ErrorValue runThread(int32_t threadIndex) override;

    // One run over the frame; source and destination stay only for it.
    ::ErrorValue unpack(const unsigned char* source, uint16_t* destination, int32_t width,
                        int32_t height);

    const std::vector<Stripe>& stripes() const { return stripes_; }

private:
    const unsigned char* source_ = nullptr;
    uint16_t* destination_ = nullptr;
    std::vector<Stripe> stripes_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitsPerSample_ = 0;
    int32_t threads_ = 0;
};

// The single-thread conversion of width x height samples. Samples of a last
// group with fewer than eight are set to 0: the frame holds no whole words for them.
void unpack12To16(const unsigned char* source, uint16_t* destination, int32_t width,
                  int32_t height);
// The same in plain code only, whatever the processor: the reference of the
// vector body.
void unpack12To16Plain(const unsigned char* source, uint16_t* destination, int32_t width,
                       int32_t height);

// The conversion the decoder runs: in the calling thread when the unpacker has
// fewer than two threads, else in stripes on its threads. `destination` holds
// width x height samples and `source` 12 bytes for each whole group of eight.
ZariRar::ErrorValue unpackRawSamples(Unpacker& unpacker, const void* source, uint16_t* destination,
                                     int32_t width, int32_t height);

}  // namespace ZariRarPrivate
