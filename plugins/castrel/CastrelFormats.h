#pragma once

#include <cstdint>

// One export format: the raster, rate and coding of the media Castrel writes.
struct export_format_str {
    const char* name;  // the codec option's item and the stored "AmtCodec" value
    bool interlaced;
    const char* signal_standard;
    bool drop_frame;
    const char* compression_type;
    int dnxhd_mbits;     // 0 for the DV family
    int component_bits;  // 10, 8, or 0 for the DV family
    const char* bit_rate_mode;
    double frames_per_second;
    int height;
    int width;
    double aspect;
};

constexpr int export_format_count = 52;
extern const export_format_str export_formats[export_format_count];

// The row a codec option index stands for: the index when it is a row, else row 0.
int chosen_format_index(int option_index);
const export_format_str& chosen_format(int option_index);
// The row whose name is exactly name, or -1.
int find_export_format(const char* name);

// "23.976", "24", "25", "29.97", "30", "50", "59.94" or "60".
const char* frame_rate_name(double frames_per_second);

// A frame rate as an exact fraction: 29.97 is 30000/1001, not 2997/100.
struct FrameRate {
    int64_t numerator;
    int64_t denominator;
};
FrameRate exact_frame_rate(double frames_per_second);

// Audio samples from time 0 to the start of frame k, negative before time 0:
// the whole part of rate x k / frame rate + 0.5, rounded down on both sides of
// 0 and taken with the exact frame rate, so that long exports do not drift and
// every frame number, negative ones included, gets the count of its place in
// the pattern. 0 for a rate that is not above 0.
int64_t audio_samples_before_frame(double audio_rate, FrameRate rate, int64_t frame);
