/*
 * Turns the public tap count and the two sharpness values into integer kernels for the shared
 * HighSpeed resampling pass, then runs that pass. prepare resets the base tables and builds, for
 * each of the kPhases phases, a green kernel from two sampled sinc-product profiles and an h by h
 * red/blue kernel. It then hands the geometry to finishPreparation. process and processStripe only
 * call resample, so prepare has to run before them.
 */
#include "nodes/bayer/engines/DebayerHighSpeedA.h"

#include <algorithm>
#include <cmath>

using HighSpeedKernels::kPhaseOffsets;
using HighSpeedKernels::sinc;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kStartGain = 1024.0;
constexpr double kDamping = 0.75;
}  // namespace

Debayer_HighSpeed_A::Debayer_HighSpeed_A() {
    odd_phase = 0;
}

// For example, n = 6 gives 6 taps with odd_phase 1, n = 8 gives 8 taps with 0, n = 20 gives 16
// taps with 0, and n = 3 gives 4 taps with 0.
void Debayer_HighSpeed_A::setTabs(int32_t n) {
    if (n < 4) {
        tabs = 4;
        odd_phase = 0;
        return;
    }
    tabs = static_cast<uint16_t>(std::min(n, 16));
    odd_phase = (n < 16 && (n & 2) != 0) ? 1 : 0;
}

void Debayer_HighSpeed_A::prepare() {
    tabs = std::clamp<uint16_t>(tabs, 4, 16);
    // Building the kernels costs more than a stripe's resampling: a record
    // reused with unchanged settings keeps them.
    const Settings settings{tabs, sharpness_g, sharpness_rb, odd_phase};
    if (prepared_ && settings == preparedFor_) {
        return;
    }
    prepared_ = false;
    const int32_t n = tabs;
    // h is the side of the red/blue kernel: 8 taps give a 4 by 4 red/blue kernel.
    const int32_t h = n / 2;
    // Zeroes every coefficient block and fills the phase and step tables from odd_phase, so it
    // must come before the kernel writes below.
    startPreparation();
    const double sharpnessGreen = sharpness_g;
    const double sharpnessRedBlue = sharpness_rb;
    const auto greenProfile = [n, sharpnessGreen](double t) {
        return sinc(kPi * t / 1.25) * sinc(2.0 * kPi * t * sharpnessGreen / (n + 1));
    };
    const auto redBlueProfile = [n, sharpnessRedBlue](double t) {
        return sinc(kPi * t / (2.0 * 4.0 / 3.0)) * sinc(kPi * t * sharpnessRedBlue / (n + 1));
    };
    for (int32_t p = 0; p < kPhases; ++p) {
        double profileX[kBlock];
        double profileY[kBlock];
        // For 8 taps the positions run from -3 to 4 before the phase offset is applied.
        for (int32_t t = 0; t < n; ++t) {
            profileX[t] = greenProfile(t - n / 2 + 1 - kPhaseOffsets[p].greenDx);
            profileY[t] = greenProfile(t - n / 2 + 1 + kPhaseOffsets[p].greenDy);
        }
        HighSpeedKernels::buildGreenKernel(n, kPhaseOffsets[p].diagonal, profileX, profileY,
                                           kStartGain, kDamping, green_coef[p]);
        double values[kBlock * kBlock];
        int16_t coefficients[kBlock * kBlock];
        // Red/blue taps sit two samples apart: for h = 4, i = 0..3 gives tx = -2, 0, 2, 4 plus the
        // phase offset.
        for (int32_t j = 0; j < h; ++j) {
            for (int32_t i = 0; i < h; ++i) {
                const double ty = 2 * j - h + 2 + kPhaseOffsets[p].redBlueDy;
                const double tx = 2 * i - h + 2 - kPhaseOffsets[p].redBlueDx;
                values[j * h + i] = redBlueProfile(tx) * redBlueProfile(ty);
            }
        }
        HighSpeedKernels::normalise(values, h * h, kStartGain, kDamping, coefficients);
        for (int32_t j = 0; j < h; ++j) {
            for (int32_t i = 0; i < h; ++i) {
                // Red and blue get identical coefficients; the kernel each output uses comes from
                // their separate phase tables.
                red_coef[p][j][i] = blue_coef[p][j][i] = coefficients[j * h + i];
            }
        }
    }
    // For 8 taps the geometry receives 8, 4, 3 and -3.
    const int32_t shift = (n - 2) / 2;
    finishPreparation(Geometry{n, h, shift, -shift});
    preparedFor_ = settings;
    prepared_ = true;
}

void Debayer_HighSpeed_A::process(const RowSource* source) {
    resample(0, height(), source);
}

// resample moves the tap positions past skip_rows, and the stripe's output still starts at row 0.
void Debayer_HighSpeed_A::processStripe(int32_t skip_rows, int32_t rows, const RowSource* source) {
    resample(skip_rows, rows, source);
}
