#include "nodes/bayer/engines/HighSpeedResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "nodes/bayer/engines/SampleRows.h"

using BayerEngines::clampSample;

namespace HighSpeedKernels {

const PhaseOffset kPhaseOffsets[HighSpeedResampler::kPhases] = {
    {0.0, -0.25, true, 0.25, -1.25},  {0.75, 0.0, false, 1.75, -1.25},
    {0.5, 0.25, false, 1.25, -1.25},  {0.25, -0.5, true, 0.75, -1.25},
    {0.25, 0.0, false, 0.25, -0.75},  {0.0, -0.75, true, 1.75, -0.75},
    {-0.25, -0.5, true, 1.25, -0.75}, {0.5, -0.25, false, 0.75, -0.75},
    {0.5, 0.25, false, 0.25, -0.25},  {0.25, -0.5, true, 1.75, -0.25},
    {0.0, -0.25, true, 1.25, -0.25},  {0.75, 0.0, false, 0.75, -0.25},
    {-0.25, -0.5, true, 0.25, -1.75}, {0.5, -0.25, false, 1.75, -1.75},
    {0.25, 0.0, false, 1.25, -1.75},  {0.0, -0.75, true, 0.75, -1.75},
};

double sinc(double t) {
    return t == 0.0 ? 1.0 : std::sin(t) / t;
}

namespace {

// Rounded half away from zero; NaN gives 0 and the value stays a 16-bit
// coefficient (never -32768, so two products of a pair fit in 32 bits).
int32_t quantise(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    if (rounded > 32767.0) {
        return 32767;
    }
    if (rounded < -32767.0) {
        return -32767;
    }
    return static_cast<int32_t>(rounded);
}

int64_t roundedSum(const double* values, int32_t count, double gain) {
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sum += quantise(gain * values[i]);
    }
    return sum;
}

}  // namespace

int64_t normalise(const double* values, int32_t count, double startGain, double damping,
                  int16_t* coefficients) {
    constexpr int64_t kUnity = 4096;
    constexpr int kTries = 1024;
    double gain = startGain;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const int64_t sum = roundedSum(values, count, gain);
        if (sum == kUnity) {
            break;
        }
        gain = gain - static_cast<double>(sum - kUnity) * damping * gain / kUnity;
    }
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        coefficients[i] = static_cast<int16_t>(quantise(gain * values[i]));
        sum += coefficients[i];
    }
    return sum;
}

void buildGreenKernel(int32_t n, const PhaseOffset& offset,
                      const std::function<double(double)>& profile, double startGain,
                      double damping, int16_t (*block)[HighSpeedResampler::kBlock]) {
    constexpr int32_t kMax = HighSpeedResampler::kBlock;
    const int32_t h = n / 2;
    double k[kMax][kMax] = {};
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            const double ty = j - h + 1 + offset.greenDy;
            const double tx = i - h + 1 - offset.greenDx;
            k[j][i] = profile(tx) * profile(ty);
        }
    }
    // Diamond cut of the corners.
    for (int32_t a = 0; a <= h - 2; ++a) {
        for (int32_t b = 0; b <= h - a - 2; ++b) {
            if (offset.diagonal) {
                k[a][b] = k[n - a - 1][b] = k[a][n - b - 2] = k[n - a - 1][n - b - 2] = 0.0;
            } else {
                k[a][b] = k[n - a - 2][b] = k[a][n - b - 1] = k[n - a - 2][n - b - 1] = 0.0;
            }
        }
    }
    for (int32_t t = 0; t < n; ++t) {
        (offset.diagonal ? k[t][n - 1] : k[n - 1][t]) = 0.0;
    }
    // The kernel lives on the rotated lattice of green sites; gather the values
    // that go into the block, normalise those and place them.
    struct Placement {
        int32_t blockRow;
        int32_t blockColumn;
        double value;
    };
    Placement placements[2 * (kMax / 2) * (kMax / 2)];
    int32_t count = 0;
    for (int32_t a = 0; a < h; ++a) {
        for (int32_t b = 0; b < h; ++b) {
            if (offset.diagonal) {
                placements[count++] = {2 * a, 2 * b, k[a + b][h - a + b - 1]};
                placements[count++] = {2 * a + 1, 2 * b + 1, k[a + b + 1][h - a + b - 1]};
            } else {
                placements[count++] = {2 * a, 2 * b + 1, k[a + b][h - a + b]};
                placements[count++] = {2 * a + 1, 2 * b, k[a + b][h - a + b - 1]};
            }
        }
    }
    double values[2 * (kMax / 2) * (kMax / 2)] = {};
    int16_t coefficients[2 * (kMax / 2) * (kMax / 2)];
    for (int32_t t = 0; t < count; ++t) {
        values[t] = placements[t].value;
    }
    normalise(values, count, startGain, damping, coefficients);
    for (int32_t t = 0; t < count; ++t) {
        block[placements[t].blockRow][placements[t].blockColumn] = coefficients[t];
    }
}

}  // namespace HighSpeedKernels

// One colour of the resampling pass: its kernels, tables and tap lattice.
// Sample row of tap j at position y: scale * (y + j) + rowOffset, clamped;
// columns likewise.
struct HighSpeedResampler::ColourPass {
    const Kernel* kernels;
    const uint8_t* phase;
    const uint8_t* columnStep;
    int32_t scale;
    int32_t rowOffset;
    int32_t columnOffset;
    Bounds rows;
    Bounds columns;
};

HighSpeedResampler::HighSpeedResampler() {
    std::memset(red_coef, 0, sizeof(red_coef));
    std::memset(green_coef, 0, sizeof(green_coef));
    std::memset(blue_coef, 0, sizeof(blue_coef));
    startPreparation();
}

ErrorValue HighSpeedResampler::setSize(int32_t width, int32_t height) {
    if (width < 0 || height < 0) {
        return ErrorValue("invalid mosaic size %dx%d for the HighSpeed planes", width, height);
    }
    const int32_t outputRows = 4 * ((height + 5) / 6);
    const int32_t outputCols = 4 * ((width + 5) / 6);
    try {
        input_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (std::vector<uint16_t>& plane : output_) {
            plane.resize(static_cast<size_t>(outputRows) * static_cast<size_t>(outputCols));
        }
    } catch (const std::bad_alloc&) {
        width_ = height_ = outputRows_ = outputCols_ = 0;
        return ErrorValue("cannot allocate the HighSpeed planes for %dx%d samples", width, height);
    }
    width_ = width;
    height_ = height;
    outputRows_ = outputRows;
    outputCols_ = outputCols;
    return ErrorValue();
}

const uint16_t* HighSpeedResampler::outputRow(int32_t plane, int32_t r) const {
    if (plane < 1 || plane > 3) {
        return nullptr;
    }
    return output_[plane - 1].data() + static_cast<size_t>(r) * outputCols_;
}

uint16_t* HighSpeedResampler::planeRow(int32_t plane, int32_t r) {
    return output_[plane - 1].data() + static_cast<size_t>(r) * outputCols_;
}

void HighSpeedResampler::startPreparation() {
    std::memset(red_coef, 0, sizeof(red_coef));
    std::memset(green_coef, 0, sizeof(green_coef));
    std::memset(blue_coef, 0, sizeof(blue_coef));
    const bool odd = odd_phase != 0;
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t q = 0; q < 4; ++q) {
            const uint8_t own = static_cast<uint8_t>(4 * r + q);
            const uint8_t shifted = static_cast<uint8_t>(4 * ((r + 2) % 4) + (q + 2) % 4);
            green_phase[own] = own;
            red_phase[own] = odd ? own : shifted;
            blue_phase[own] = odd ? shifted : own;
        }
    }
    static const uint8_t kGreenSteps[4] = {1, 2, 1, 2};
    static const uint8_t kStepsA[4] = {0, 1, 1, 1};
    static const uint8_t kStepsB[4] = {1, 1, 0, 1};
    for (int32_t t = 0; t < 4; ++t) {
        green_col_step[t] = green_row_step[t] = kGreenSteps[t];
        red_col_step[t] = odd ? kStepsA[t] : kStepsB[t];
        blue_col_step[t] = odd ? kStepsB[t] : kStepsA[t];
        red_row_step[t] = odd ? kStepsB[t] : kStepsA[t];
        blue_row_step[t] = odd ? kStepsA[t] : kStepsB[t];
    }
}

void HighSpeedResampler::finishPreparation(const Geometry& geometry) {
    geometry_ = geometry;
    auto collect = [](const int16_t(*block)[kBlock], int32_t taps, Kernel& kernel) {
        kernel.taps.clear();
        kernel.sum = 0;
        for (int32_t j = 0; j < taps; ++j) {
            for (int32_t i = 0; i < taps; ++i) {
                if (block[j][i] != 0) {
                    kernel.taps.push_back({j, i, block[j][i]});
                    kernel.sum += block[j][i];
                }
            }
        }
    };
    for (int32_t p = 0; p < kPhases; ++p) {
        collect(green_coef[p], geometry.greenTaps, greenKernels_[p]);
        collect(red_coef[p], geometry.redBlueTaps, redKernels_[p]);
        collect(blue_coef[p], geometry.redBlueTaps, blueKernels_[p]);
    }
}

uint16_t HighSpeedResampler::applyKernel(const Kernel& kernel, const ColourPass& pass, int32_t y,
                                         int32_t x) const {
    const uint16_t* input = input_.data();
    auto sampleAt = [&](const Tap& tap) -> int64_t {
        const int32_t row = pass.rows.clamp(pass.scale * (y + tap.row) + pass.rowOffset);
        const int32_t column =
            pass.columns.clamp(pass.scale * (x + tap.column) + pass.columnOffset);
        return input[static_cast<size_t>(row) * width_ + column];
    };
    if (ignore_dead_pixels == 0) {
        int64_t sum = 0;
        for (const Tap& tap : kernel.taps) {
            sum += tap.coefficient * sampleAt(tap);
        }
        return clampSample(sum >> 12);
    }
    int64_t all = 0;
    int64_t used = 0;
    int64_t usedCoefficients = 0;
    for (const Tap& tap : kernel.taps) {
        const int64_t sample = sampleAt(tap);
        all += tap.coefficient * sample;
        if (sample < dead_pixel_limit) {
            used += tap.coefficient * sample;
            usedCoefficients += tap.coefficient;
        }
    }
    // When the used coefficients sum to nothing, the plain value stands in.
    return clampSample(usedCoefficients > 0 ? used / usedCoefficients : all >> 12);
}

void HighSpeedResampler::resampleRow(const ColourPass& pass, int32_t phaseRow, int32_t y,
                                     uint16_t* out) const {
    int32_t x = 0;
    int32_t column = 0;
    for (int32_t blockColumn = 0; blockColumn < width_; blockColumn += 6) {
        for (int32_t q = 0; q < 4; ++q) {
            const Kernel& kernel = pass.kernels[pass.phase[4 * phaseRow + q]];
            out[column++] = applyKernel(kernel, pass, y, x);
            x += pass.columnStep[q];
        }
    }
}

void HighSpeedResampler::resample(int32_t skipRows, int32_t rows) {
    if (width_ <= 0 || height_ <= 0 || rows <= 0) {
        return;
    }
    auto bounds = [](int32_t low, int32_t high, int32_t size) {
        // Tiny mosaics: every clamped index stays inside the plane.
        return Bounds{std::min(low, size - 1), std::max(high, 0), size};
    };
    const Geometry& g = geometry_;
    const bool odd = odd_phase != 0;
    // Red and blue sit on two lattices: lower bound 1 (offset + 1) or 0.
    auto redBlue = [&](const Kernel* kernels, const uint8_t* phase, const uint8_t* columnStep,
                       bool rowLatticeOne) {
        const bool columnLatticeOne = !rowLatticeOne;
        return ColourPass{
            kernels,
            phase,
            columnStep,
            2,
            g.redBlueOffset + (rowLatticeOne ? 1 : 0),
            g.redBlueOffset + (columnLatticeOne ? 1 : 0),
            rowLatticeOne ? bounds(1, height_ - 1, height_) : bounds(0, height_ - 2, height_),
            columnLatticeOne ? bounds(1, width_ - 1, width_) : bounds(0, width_ - 2, width_)};
    };
    const ColourPass passes[3] = {
        redBlue(redKernels_, red_phase, red_col_step, !odd),
        ColourPass{greenKernels_, green_phase, green_col_step, 1, -g.greenShift, -g.greenShift,
                   bounds(0, height_ - 1, height_), bounds(0, width_ - 1, width_)},
        redBlue(blueKernels_, blue_phase, blue_col_step, odd),
    };
    const uint8_t* rowSteps[3] = {red_row_step, green_row_step, blue_row_step};

    int32_t y[3] = {0, 0, 0};
    for (int32_t offset = 0; offset < skipRows; offset += 6) {
        for (int32_t c = 0; c < 3; ++c) {
            y[c] += rowSteps[c][0] + rowSteps[c][1] + rowSteps[c][2] + rowSteps[c][3];
        }
    }
    const int32_t blocks = std::min((rows + 5) / 6, outputRows_ / 4);
    for (int32_t block = 0; block < blocks; ++block) {
        for (int32_t r = 0; r < 4; ++r) {
            for (int32_t c = 0; c < 3; ++c) {
                resampleRow(passes[c], r, y[c], planeRow(c + 1, 4 * block + r));
                y[c] += rowSteps[c][r];
            }
        }
    }
}
