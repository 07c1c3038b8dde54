#pragma once

#include "host/NorvoApi.h"

// A block of audio samples as the host describes it. Samples of 8 and 16 bits
// take 1 and 2 bytes, 24-bit samples 3 bytes when packed or 4 when held in a
// 32-bit container; every sample is signed and little-endian, channels are
// interleaved.
struct qv_audio_info_str {
    int kind;
    double rate;
    int bits;
    int bytes_per_sample;
    int channels;
};

// Where an output node's audio comes from.
class NORVO_API AudioSource {
public:
    virtual ~AudioSource();
    // The source's format; false when it has none.
    virtual bool get_audio_info(double& rate, int& channels, int& bits) = 0;
    // Up to count samples a channel from the given time on, into buffer, in the
    // format written into format. Answers how many samples a channel it wrote.
    virtual int get_audio_samples(double seconds, void* buffer, int count,
                                  qv_audio_info_str* format) = 0;
};

// Most audio channels a sequence can have.
NORVO_API int qv_max_audio_channels();

// Picks the channels whose bits are set in mask out of count samples of source
// and writes them as floats in -1..1, interleaved in ascending channel order.
// map, when given, names the source channel of each picked channel instead.
NORVO_API bool AudioChannelMixToFloat(unsigned mask, int count, const qv_audio_info_str* source,
                                      const void* source_buffer,
                                      const qv_audio_info_str* destination, float* floats,
                                      const int* map);
// Writes count interleaved float frames (as many channels as destination has)
// in the destination format; values outside -1..1 are clipped. With dither
// set the host adds noise before rounding (the stand-in only rounds).
NORVO_API bool AudioChannelMixFromFloat(unsigned mask, int count, const float* floats,
                                        const qv_audio_info_str* destination, void* buffer,
                                        bool dither);
