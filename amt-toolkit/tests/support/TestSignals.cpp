/*
 * Builds synthetic test signals: packed 4:2:2 video frames, made by sampling frameColour for each
 * pixel pair, and sine-tone audio chunks whose lengths follow rounded sample positions at 48 kHz.
 * frameColour is the only source of pixel values, so a check can recompute the expected colour of
 * any pixel without calling makeFrame. Audio phase comes from the absolute sample index, so chunks
 * written one after another join without a jump in the tone.
 */
#include "amt-toolkit/tests/support/TestSignals.h"

#include <cmath>
#include <cstdlib>

#include "video-packing/VideoPacking.h"

namespace amt_test {

namespace {

// 75 % bars in 8-bit video range: white, yellow, cyan, green, magenta, red, blue, black.
const Ycc kBars709[8] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                         {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
const Ycc kBars601[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                         {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};

// The row's rate is stored as text and parsed here, so "25" gives 25.0.
double framesPerSecond(const ExportRow& row) {
    return std::atof(row.framesPerSecond);
}

int64_t samplePosition(const ExportRow& row, int64_t frame) {
    // Positions are rounded half up: at 29.97 fps, frame 1 maps to floor(1601.60 + 0.5) = 1602 and
    // frame 2 maps to 3203.
    return int64_t(std::floor(48000.0 * double(frame) / framesPerSecond(row) + 0.5));
}

}  // namespace

Ycc frameColour(const ExportRow& row, int frameNumber, int x, int y) {
    // 10-bit samples are the 8-bit values times 4, so white luma 180 becomes 720.
    const int scale = sampleBits(row) == 10 ? 4 : 1;
    if (y < row.height * 2 / 3) {
        // Rows under 600 lines use the 601 bar values and taller rows use the 709 values.
        const Ycc* bars = row.height >= 600 ? kBars709 : kBars601;
        // x * 8 / width splits the width into eight equal bars: at width 1920, x = 240 falls in
        // bar 1 (yellow).
        const Ycc& bar = bars[x * 8 / row.width];
        return {bar.y * scale, bar.cb * scale, bar.cr * scale};
    }
    // The ramp wraps at the width. At width 1920 and frame 0, x = 960 gives luma 16 + 109 = 125,
    // and the ramp never reaches 235.
    const int position = (x + 8 * frameNumber) % row.width;
    return {(16 + position * 219 / row.width) * scale, 128 * scale, 128 * scale};
}

std::vector<uint8_t> makeFrame(const ExportRow& row, int frameNumber) {
    const int bits = sampleBits(row);
    std::vector<uint8_t> frame(video_packing::frameBytes(row.width, row.height, bits));
    const size_t pad = video_packing::padBytes(row.width, row.height);
    // Pad lines come before the picture and are filled with the byte pairs 0x80, 0x10.
    for (size_t i = 0; i < pad; i += 2) {
        frame[i] = 0x80;  // black
        frame[i + 1] = 0x10;
    }
    uint8_t* out = frame.data() + pad;
    for (int y = 0; y < row.height; ++y) {
        for (int x = 0; x < row.width; x += 2) {
            const Ycc left = frameColour(row, frameNumber, x, y);
            const Ycc right = frameColour(row, frameNumber, x + 1, y);
            // Chroma comes from the left pixel of each pair, and the right pixel gives only its
            // luma.
            const int components[4] = {left.cb, left.y, left.cr, right.y};
            for (int component : components) {
                if (bits == 10) {
                    // A 10-bit component takes two bytes through store10, while an 8-bit component
                    // takes one.
                    video_packing::store10(out, uint16_t(component));
                    out += 2;
                } else {
                    *out++ = uint8_t(component);
                }
            }
        }
    }
    return frame;
}

int audioSamplesOfFrame(const ExportRow& row, int frameNumber) {
    // Because these are differences of rounded positions, the counts for frames 0..n-1 add up
    // exactly to s(n). At 25 fps every frame gets 1920 samples.
    return int(samplePosition(row, frameNumber + 1) - samplePosition(row, frameNumber));
}

std::vector<uint8_t> makeAudioChunk(int track, int64_t firstSample, int samples, int bits) {
    const int bytes = bits / 8;
    std::vector<uint8_t> chunk(size_t(samples) * size_t(bytes));
    // Track n plays a tone at 440 n Hz, so track 0 is silence.
    const double frequency = 440.0 * track;
    for (int i = 0; i < samples; ++i) {
        const double phase = 2.0 * M_PI * frequency * double(firstSample + i) / 48000.0;
        const auto value = int32_t(std::lround(std::sin(phase) * (bits == 24 ? 4000000 : 16000)));
        for (int b = 0; b < bytes; ++b) {
            // Bytes are taken low first, and a negative value keeps its two's-complement bits, so
            // its top stored byte carries the sign.
            chunk[size_t(i * bytes + b)] = uint8_t((uint32_t(value) >> (8 * b)) & 0xFF);
        }
    }
    return chunk;
}

}  // namespace amt_test
