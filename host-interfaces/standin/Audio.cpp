/*
 * Converts interleaved little-endian integer audio to and from interleaved floats scaled to about
 * -1 to 1, and provides a test source whose samples are computed from channel and sample index.
 * The test source records every request in calls_, so tests can see what was asked for and what
 * was delivered. The maximum channel count lives in the shared host state under its mutex:
 * set_max_audio_channels writes it and qv_max_audio_channels reads it.
 */
#include "host/Audio.h"

#include <cmath>
#include <cstring>

#include "standin/HostState.h"

using standin::detail::globals;
using standin::detail::Lock;

AudioSource::~AudioSource() = default;

int qv_max_audio_channels() {
    Lock lock(globals().mutex);
    return globals().max_audio_channels;
}

namespace {

constexpr int max_channels = 32;

// Accepts 1 to 32 channels, so every channel has a bit in a 32-bit mask. Only 8, 16 or 24 bits are
// accepted, each with a matching sample width, and 24-bit samples may sit in 3 or 4 bytes.
bool valid_format(const qv_audio_info_str* format) {
    if (!format || format->channels < 1 || format->channels > max_channels) {
        return false;
    }
    switch (format->bits) {
        case 8:
            return format->bytes_per_sample == 1;
        case 16:
            return format->bytes_per_sample == 2;
        case 24:
            return format->bytes_per_sample == 3 || format->bytes_per_sample == 4;
        default:
            return false;
    }
}

// Reads bits / 8 low bytes little-endian and sign-extends them by flipping and then subtracting
// the sign bit. For example, 16-bit 0xFFFF gives 0x7FFF - 0x8000 = -1, and 8-bit samples are
// treated as signed too.
int32_t load_sample(const uint8_t* bytes, int bytes_per_sample, int bits) {
    uint32_t value = 0;
    const int used = bits / 8;
    for (int i = 0; i < used; ++i) {
        value |= uint32_t(bytes[i]) << (8 * i);
    }
    (void)bytes_per_sample;
    const uint32_t sign = uint32_t(1) << (bits - 1);
    return int32_t((value ^ sign) - sign);
}

// Writes the low bytes of the two's-complement value little-endian, so the 4-byte slot of a 24-bit
// sample also receives the sign byte.
void store_sample(uint8_t* bytes, int bytes_per_sample, int32_t value) {
    const uint32_t bits = uint32_t(value);
    for (int i = 0; i < bytes_per_sample; ++i) {
        bytes[i] = uint8_t(bits >> (8 * i));
    }
}

}  // namespace

bool AudioChannelMixToFloat(unsigned mask, int count, const qv_audio_info_str* source,
                            const void* source_buffer, const qv_audio_info_str* destination,
                            float* floats, const int* map) {
    if (count < 0 || !valid_format(source) || !destination || !floats ||
        (count > 0 && !source_buffer)) {
        return false;
    }
    int picked[max_channels];
    int picked_count = 0;
    // Mask bits are taken in ascending channel order, and bits at or above source->channels are
    // ignored.
    for (int channel = 0; channel < source->channels; ++channel) {
        if (mask & (1u << channel)) {
            picked[picked_count++] = channel;
        }
    }
    if (picked_count != destination->channels) {
        return false;
    }
    // map replaces the picks position by position and must hold picked_count valid source channel
    // indices.
    if (map) {
        for (int k = 0; k < picked_count; ++k) {
            if (map[k] < 0 || map[k] >= source->channels) {
                return false;
            }
            picked[k] = map[k];
        }
    }
    const auto* bytes = static_cast<const uint8_t*>(source_buffer);
    const size_t frame_bytes = size_t(source->bytes_per_sample) * size_t(source->channels);
    // Full scale is 2^(bits-1): at 16 bits a sample of -32768 becomes -1.0 and 32767 becomes about
    // 0.99997.
    const float scale = 1.0f / float(int32_t(1) << (source->bits - 1));
    for (int i = 0; i < count; ++i) {
        const uint8_t* frame = bytes + size_t(i) * frame_bytes;
        for (int k = 0; k < picked_count; ++k) {
            const int32_t value = load_sample(frame + size_t(picked[k]) * source->bytes_per_sample,
                                              source->bytes_per_sample, source->bits);
            floats[size_t(i) * picked_count + k] = float(value) * scale;
        }
    }
    return true;
}

// The mask and the final flag are not read. Values are written in the order given,
// destination->channels to a frame, with no channel remapping.
bool AudioChannelMixFromFloat(unsigned, int count, const float* floats,
                              const qv_audio_info_str* destination, void* buffer, bool) {
    if (count < 0 || !valid_format(destination) || (count > 0 && (!floats || !buffer))) {
        return false;
    }
    const int32_t top = int32_t(1) << (destination->bits - 1);
    const size_t values = size_t(count) * size_t(destination->channels);
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (size_t v = 0; v < values; ++v) {
        // Rounds to nearest and then clamps to the integer range. At 16 bits, 1.0 gives 32768,
        // which is clamped to 32767, while -1.0 gives -32768.
        double scaled = std::nearbyint(double(floats[v]) * top);
        if (scaled > top - 1) {
            scaled = top - 1;
        } else if (scaled < -top) {
            scaled = -top;
        }
        store_sample(bytes + v * destination->bytes_per_sample, destination->bytes_per_sample,
                     int32_t(scaled));
    }
    return true;
}

namespace standin {

void set_max_audio_channels(int channels) {
    Lock lock(globals().mutex);
    globals().max_audio_channels = channels;
}

TestAudioSource::TestAudioSource(double rate, int channels, int bits)
    : rate_(rate), channels_(channels), bits_(bits) {}

int32_t TestAudioSource::sample_value(int channel, int64_t index, int bits) {
    // A sawtooth per channel, each channel offset so that channels differ.
    const int32_t value = int32_t((index * 37 + int64_t(channel) * 3001) % 20000) - 10000;
    // Example: channel 1 at index 0 gives 3001 - 10000 = -6999, and at 24 bits that is scaled by
    // 256 with the channel added, giving -1791743.
    return bits == 24 ? value * 256 + channel : value;
}

bool TestAudioSource::get_audio_info(double& rate, int& channels, int& bits) {
    rate = rate_;
    channels = channels_;
    bits = bits_;
    return true;
}

int TestAudioSource::get_audio_samples(double seconds, void* buffer, int count,
                                       qv_audio_info_str* format) {
    // 24-bit samples go out in 4-byte slots and all others in 2, and format is filled to match.
    const int bytes_per_sample = bits_ == 24 ? 4 : 2;
    if (format) {
        *format = {0, rate_, bits_, bytes_per_sample, channels_};
    }
    // The delivered count is the request clamped at zero, cut to limit_ when limit_ is
    // non-negative, and zero without a buffer. The call is recorded in every case.
    int delivered = count < 0 ? 0 : count;
    if (limit_ >= 0 && delivered > limit_) {
        delivered = limit_;
    }
    if (!buffer) {
        delivered = 0;
    }
    // The first sample index is the rounded position, so 0.5 seconds at 48000 Hz starts at 24000.
    const int64_t first = std::llround(seconds * rate_);
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < delivered; ++i) {
        for (int channel = 0; channel < channels_; ++channel) {
            store_sample(bytes + (size_t(i) * channels_ + channel) * bytes_per_sample,
                         bytes_per_sample, sample_value(channel, first + i, bits_));
        }
    }
    calls_.push_back({seconds, count, delivered});
    return delivered;
}

}  // namespace standin
