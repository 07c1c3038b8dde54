/*
 * Converts a host image of 16-bit R'G'B' or grey samples into packed Cb Y Cr Y lines at 8 or 10
 * bits, with BT.601 or BT.709 weights in video or full range. make_conversion turns format and
 * mode into weights and sample ranges, convert_pair turns two neighbouring pixels into one shared
 * chroma pair and two luma samples, and qv_convert_image_from_qv walks the lines top first and
 * splits large frames across threads.
 */
#include "host/VideoConversion.h"

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "video-packing/VideoPacking.h"

namespace {

// Flag bit saying the host stores its first row at the top; without it, stored row 0 is the bottom
// line.
constexpr unsigned rows_top_first = 0x800;
// Largest samples-per-pixel count accepted; samples after the first three are skipped by stepping
// depth samples per pixel.
constexpr int max_depth = 16;

// Y'CbCr from normalised R'G'B': Y in 0..1, Cb and Cr in -0.5..0.5, then
// scaled to the sample range of the mode.
struct Conversion {
    // kg is derived as 1 - kr - kb, so the three weights sum to one.
    float kr, kg, kb;
    float cb_scale, cr_scale;  // 1 / (2 (1 - Kb)), 1 / (2 (1 - Kr))
    // Luma is written as y_offset + Y * y_range and chroma as c_offset + C * c_range, where C is
    // the scaled colour difference.
    float y_offset, y_range;
    float c_offset, c_range;
    // Largest code at the output depth, used as the clip limit.
    float maximum;
};

// Returns false, writing nothing, for a mode outside the 601-video to 709-full span or a format
// other than the two CbYCrY ones. Example for 10-bit video range: y_offset 16 * 4 = 64 and y_range
// 219 * 4 = 876, so white gives 940.
bool make_conversion(int format, int mode, Conversion& conversion) {
    const bool hd = mode == QV_CONVERT_709_VIDEO || mode == QV_CONVERT_709_FULL;
    const bool full = mode == QV_CONVERT_601_FULL || mode == QV_CONVERT_709_FULL;
    if (mode < QV_CONVERT_601_VIDEO || mode > QV_CONVERT_709_FULL) {
        return false;
    }
    if (format != QV_CONVERT_CBYCRY_8 && format != QV_CONVERT_CBYCRY_10) {
        return false;
    }
    const float kr = hd ? 0.2126f : 0.299f;
    const float kb = hd ? 0.0722f : 0.114f;
    // Ranges at 8 bits; 10-bit samples are four times as fine.
    const float step = format == QV_CONVERT_CBYCRY_10 ? 4.0f : 1.0f;
    conversion.kr = kr;
    conversion.kb = kb;
    conversion.kg = 1.0f - kr - kb;
    conversion.cb_scale = 0.5f / (1.0f - kb);
    conversion.cr_scale = 0.5f / (1.0f - kr);
    conversion.maximum = format == QV_CONVERT_CBYCRY_10 ? 1023.0f : 255.0f;
    // Full range example at 8 bits: blue gives Cb = 0.5, so 128 + 0.5 * 255 = 255.5, which
    // quantise clips to 255.
    if (full) {
        conversion.y_offset = 0.0f;
        conversion.y_range = conversion.maximum;
        conversion.c_offset = 128.0f * step;
        conversion.c_range = conversion.maximum;
    } else {
        conversion.y_offset = 16.0f * step;
        conversion.y_range = 219.0f * step;
        conversion.c_offset = 128.0f * step;
        conversion.c_range = 224.0f * step;
    }
    return true;
}

// Rounds to nearest by adding 0.5 and truncating, then clips to 0..maximum; 601 red luma 16 + 219
// * 0.299 = 81.481 becomes 81.
inline unsigned quantise(float value, float maximum) {
    value += 0.5f;
    if (value < 0.0f) {
        return 0;
    }
    return value > maximum ? unsigned(maximum) : unsigned(value);
}

struct Components {
    unsigned cb, y0, cr, y1;
};

inline float luma(const Conversion& c, float r, float g, float b) {
    return c.kr * r + c.kg * g + c.kb * b;
}

// One pixel pair: first and second point at their samples.
inline Components convert_pair(const Conversion& c, const uint16_t* first, const uint16_t* second,
                               bool grey) {
    // Samples are normalised so that 65535 maps to 1.0.
    constexpr float unit = 1.0f / 65535.0f;
    const float r0 = first[0] * unit;
    const float g0 = grey ? r0 : first[1] * unit;
    const float b0 = grey ? r0 : first[2] * unit;
    const float r1 = second[0] * unit;
    const float g1 = grey ? r1 : second[1] * unit;
    const float b1 = grey ? r1 : second[2] * unit;
    const float y0 = luma(c, r0, g0, b0);
    const float y1 = luma(c, r1, g1, b1);
    // Both pixels share one Cb and Cr taken from their mean colour, while each keeps its own luma.
    const float ya = 0.5f * (y0 + y1);
    const float cb = (0.5f * (b0 + b1) - ya) * c.cb_scale;
    const float cr = (0.5f * (r0 + r1) - ya) * c.cr_scale;
    return {quantise(c.c_offset + cb * c.c_range, c.maximum),
            quantise(c.y_offset + y0 * c.y_range, c.maximum),
            quantise(c.c_offset + cr * c.c_range, c.maximum),
            quantise(c.y_offset + y1 * c.y_range, c.maximum)};
}

}  // namespace

// Returns 0 after filling height lines of width / 2 pairs, or -1 before writing anything when a
// size is not positive, width is odd, depth is outside 1..max_depth, a pointer is null or the
// format or mode is refused. The third argument is ignored.
int qv_convert_image_from_qv(int width, int height, int, int format, int mode, void* destination,
                             unsigned flags, int depth, const uint16_t* pixels) {
    Conversion conversion{};
    if (width <= 0 || height <= 0 || width % 2 != 0 || depth < 1 || depth > max_depth ||
        !destination || !pixels || !make_conversion(format, mode, conversion)) {
        return -1;
    }
    // Depth 1 or 2 is read as grey: only the first sample of each pixel is used for all three
    // colours.
    const bool grey = depth < 3;
    const bool ten_bits = format == QV_CONVERT_CBYCRY_10;
    const size_t row_samples = size_t(width) * size_t(depth);
    // Output lines are packed without gaps, so output line n starts at n * line_bytes.
    const size_t line_bytes = size_t(width) * video_packing::bytesPerPixel(ten_bits ? 10 : 8);
    auto* out = static_cast<uint8_t*>(destination);
    auto convert_lines = [&](int first, int last) {
        for (int line = first; line < last; ++line) {
            const int row = (flags & rows_top_first) ? line : height - 1 - line;
            const uint16_t* samples = pixels + size_t(row) * row_samples;
            uint8_t* packed = out + size_t(line) * line_bytes;
            for (int x = 0; x < width; x += 2) {
                const Components c = convert_pair(conversion, samples + size_t(x) * depth,
                                                  samples + size_t(x + 1) * depth, grey);
                if (ten_bits) {
                    video_packing::store10(packed + 0, uint16_t(c.cb));
                    video_packing::store10(packed + 2, uint16_t(c.y0));
                    video_packing::store10(packed + 4, uint16_t(c.cr));
                    video_packing::store10(packed + 6, uint16_t(c.y1));
                    packed += 8;
                } else {
                    packed[0] = uint8_t(c.cb);
                    packed[1] = uint8_t(c.y0);
                    packed[2] = uint8_t(c.cr);
                    packed[3] = uint8_t(c.y1);
                    packed += 4;
                }
            }
        }
    };
    // Whole frames are split into bands of lines, one per core up to a few; the host converts
    // while the encoder waits, so this time adds to every exported frame.
    const size_t pixels_total = size_t(width) * size_t(height);
    // Between one and four threads; hardware_concurrency may report 0, which max raises to 1.
    const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    const int bands =
        pixels_total < (size_t(1) << 16) ? 1 : int(std::min<unsigned>(cores, unsigned(height)));
    std::vector<std::thread> helpers;
    // Bands 1 onward go to helper threads; if a thread cannot be started, its band is converted
    // here before the next band is tried.
    for (int band = 1; band < bands; ++band) {
        try {
            helpers.emplace_back(convert_lines, height * band / bands, height * (band + 1) / bands);
        } catch (...) {
            // No thread: this band is done here.
            convert_lines(height * band / bands, height * (band + 1) / bands);
        }
    }
    // Band 0 runs on the calling thread; band b covers lines height * b / bands up to height * (b
    // + 1) / bands, so bands meet without gaps.
    convert_lines(0, height / bands);
    // Joining before returning keeps the locals captured by reference alive while helpers still
    // use them.
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return 0;
}
