/*
 * Tests channel mixing, the test audio source and timecode printing. Samples from a
 * TestAudioSource are mixed to floats through a channel mask and back to integers, then checked
 * against the source's own sample_value; other cases check clipping, refused formats, a delivery
 * limit with its call log, the channel-count setting and timecode text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/Audio.h"
#include "host/TimeCode.h"
#include "standin/StandinHost.h"

namespace {

// Reads sample index as a little-endian signed value of width bytes; xor then subtract
// sign-extends, so bytes FF FF at width 2 give 0x7FFF - 0x8000 = -1.
int32_t sample_at(const std::vector<uint8_t>& bytes, size_t index, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= uint32_t(bytes[index * width + i]) << (8 * i);
    }
    const uint32_t sign = uint32_t(1) << (8 * width - 1);
    return int32_t((value ^ sign) - sign);
}

// The mask picks channels in ascending order; 24-bit samples in 4-byte containers come out
// packed in 3 bytes, the same values.
TEST(AudioMix, PicksChannelsAndRepacks) {
    for (int bits : {16, 24}) {
        SCOPED_TRACE(bits);
        standin::TestAudioSource source(48000.0, 4, bits);
        const int bytes_in = bits == 24 ? 4 : 2;
        const int bytes_out = bits / 8;
        std::vector<uint8_t> input(size_t(5) * 4 * bytes_in);
        qv_audio_info_str source_format{};
        // Reading at 0.5 seconds at 48000 Hz starts at frame 24000, the first index expected
        // below.
        ASSERT_EQ(source.get_audio_samples(0.5, input.data(), 5, &source_format), 5);
        EXPECT_EQ(source_format.bytes_per_sample, bytes_in);
        EXPECT_EQ(source_format.channels, 4);
        const qv_audio_info_str output_format{0, 48000.0, bits, bytes_out, 2};
        // Mask 0b1010 selects channels 1 and 3, matching output_format's two channels.
        const unsigned mask = 0b1010;
        std::vector<float> floats(10);
        ASSERT_TRUE(AudioChannelMixToFloat(mask, 5, &source_format, input.data(), &output_format,
                                           floats.data(), nullptr));
        std::vector<uint8_t> output(size_t(10) * bytes_out);
        ASSERT_TRUE(
            AudioChannelMixFromFloat(mask, 5, floats.data(), &output_format, output.data(), false));
        // Output is interleaved, so frame j holds channel 1 at index 2j and channel 3 at 2j + 1.
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(sample_at(output, size_t(j) * 2, bytes_out),
                      standin::TestAudioSource::sample_value(1, 24000 + j, bits));
            EXPECT_EQ(sample_at(output, size_t(j) * 2 + 1, bytes_out),
                      standin::TestAudioSource::sample_value(3, 24000 + j, bits));
        }
        // A mask that picks another number of channels than the output has is refused.
        EXPECT_FALSE(AudioChannelMixToFloat(0b0111, 5, &source_format, input.data(), &output_format,
                                            floats.data(), nullptr));
    }
}

TEST(AudioMix, ClipsAndRefusesBadFormats) {
    const qv_audio_info_str format{0, 48000.0, 16, 2, 1};
    const float loud[] = {1.5f, -2.0f, 0.5f};
    std::vector<uint8_t> output(6);
    // 0.5 gives 16384, so the scale is 32768, with 1.5 clipped to 32767 and -2.0 to -32768.
    ASSERT_TRUE(AudioChannelMixFromFloat(1, 3, loud, &format, output.data(), false));
    EXPECT_EQ(sample_at(output, 0, 2), 32767);
    EXPECT_EQ(sample_at(output, 1, 2), -32768);
    EXPECT_EQ(sample_at(output, 2, 2), 16384);
    // 20 bits in 3 bytes and zero channels are refused; zero frames with null buffers succeed.
    const qv_audio_info_str odd{0, 48000.0, 20, 3, 1};
    EXPECT_FALSE(AudioChannelMixFromFloat(1, 3, loud, &odd, output.data(), false));
    const qv_audio_info_str none{0, 48000.0, 16, 2, 0};
    EXPECT_FALSE(AudioChannelMixFromFloat(1, 3, loud, &none, output.data(), false));
    EXPECT_TRUE(AudioChannelMixFromFloat(1, 0, nullptr, &format, nullptr, false));
}

TEST(AudioSourceStandin, LimitsAndReportsItsCalls) {
    standin::TestAudioSource source(48000.0, 2, 16);
    double rate = 0;
    int channels = 0;
    int bits = 0;
    EXPECT_TRUE(source.get_audio_info(rate, channels, bits));
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    // With a limit of 3, a request for 10 frames returns 3, and the call log keeps both numbers.
    source.set_delivery_limit(3);
    std::vector<uint8_t> buffer(40);
    EXPECT_EQ(source.get_audio_samples(0.0, buffer.data(), 10, nullptr), 3);
    ASSERT_EQ(source.calls().size(), 1u);
    EXPECT_EQ(source.calls()[0].count, 10);
    EXPECT_EQ(source.calls()[0].delivered, 3);
    standin::set_max_audio_channels(24);
    EXPECT_EQ(qv_max_audio_channels(), 24);
    // reset restores the default of 16 channels.
    standin::reset();
    EXPECT_EQ(qv_max_audio_channels(), 16);
}

TEST(TimeCodeStandin, Prints) {
    char text[TimeCode::text_bytes];
    EXPECT_STREQ(TimeCode(10, 0, 0, 0).Print(text), "10:00:00:00");
    EXPECT_STREQ(TimeCode(1, 2, 3, 4, true).Print(text), "01:02:03;04");
    EXPECT_STREQ(TimeCode(123, -1, 3, 29).Print(text), "23:99:03:29");
    EXPECT_EQ(TimeCode(1, 2, 3, 4).Print(nullptr), nullptr);
}

}  // namespace
