/*
 * Follows the same preparation flow as the plain HighSpeed A engine, but green and red/blue each
 * have their own clamped tap count. Each profile is a cutoff sinc times a sharpness sinc times a
 * cosine power window. prepare caches on all eight settings, builds per-phase green kernels and m
 * by m red/blue kernels, and passes the geometry to finishPreparation. process runs the resampling
 * pass and then, when an amount is non-zero, unsharpMask sharpens each plane in place through the
 * scratch vector sharpened_.
 */
#include "nodes/bayer/engines/DebayerHighSpeedACam.h"

#include <algorithm>
#include <cmath>

using HighSpeedKernels::kPhaseOffsets;
using HighSpeedKernels::sinc;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kStartGain = 2048.0;
constexpr double kDamping = 0.9;

// With the default exponent 0, std::pow returns 1 for any base, so the window has no effect until
// an exponent is set.
double cosineWindow(double t, double width, double exponent) {
    return std::pow(std::cos(kPi * t / width), exponent);
}
}  // namespace

Debayer_HighSpeed_A_Cam::Debayer_HighSpeed_A_Cam() {
    // Starts at 1, unlike the A engine. It is part of the settings key and drives the phase and
    // step tables that startPreparation fills.
    odd_phase = 1;
}

void Debayer_HighSpeed_A_Cam::prepare() {
    tabs_g = std::clamp<uint16_t>(tabs_g, 4, 16);
    tabs_rb = std::clamp<uint16_t>(tabs_rb, 2, 8);
    // A record reused with unchanged settings keeps its kernels.
    const Settings settings{
        tabs_g,
        tabs_rb,
        {sharpness_g, cutoff_g, window_exp_g, sharpness_rb, cutoff_rb, window_exp_rb},
        odd_phase};
    if (prepared_ && settings == preparedFor_) {
        return;
    }
    prepared_ = false;
    // The defaults give n = 6 and m = 3.
    const int32_t n = tabs_g;
    const int32_t m = tabs_rb;
    startPreparation();
    const double cutoffG = cutoff_g;
    const double sharpnessG = sharpness_g;
    const double windowG = window_exp_g;
    const auto greenProfile = [=](double t) {
        return sinc(kPi * t * cutoffG) * sinc(2.0 * kPi * t * sharpnessG / (n + 1)) *
               cosineWindow(t, n + 1, windowG);
    };
    const double cutoffRB = cutoff_rb;
    const double sharpnessRB = sharpness_rb;
    const double windowRB = window_exp_rb;
    const auto redBlueProfile = [=](double t) {
        return sinc(kPi * t * cutoffRB) * sinc(2.0 * kPi * t * sharpnessRB / (2 * m + 1)) *
               cosineWindow(t, 2 * m + 1, windowRB);
    };
    for (int32_t p = 0; p < kPhases; ++p) {
        double profileX[kBlock];
        double profileY[kBlock];
        for (int32_t t = 0; t < n; ++t) {
            profileX[t] = greenProfile(t - n / 2 + 1 - kPhaseOffsets[p].greenDx);
            profileY[t] = greenProfile(t - n / 2 + 1 + kPhaseOffsets[p].greenDy);
        }
        HighSpeedKernels::buildGreenKernel(n, kPhaseOffsets[p].diagonal, profileX, profileY,
                                           kStartGain, kDamping, green_coef[p]);
        double values[kBlock * kBlock];
        int16_t coefficients[kBlock * kBlock];
        for (int32_t j = 0; j < m; ++j) {
            for (int32_t i = 0; i < m; ++i) {
                // Taps here are one red/blue sample apart, with halved phase offsets: for m = 3, j
                // = 0..2 gives -0.5, 0.5 and 1.5 before the offset.
                const double ty = j - m / 2.0 + 1 + kPhaseOffsets[p].redBlueDy / 2;
                const double tx = i - m / 2.0 + 1 - kPhaseOffsets[p].redBlueDx / 2;
                values[j * m + i] = redBlueProfile(tx) * redBlueProfile(ty);
            }
        }
        HighSpeedKernels::normalise(values, m * m, kStartGain, kDamping, coefficients);
        for (int32_t j = 0; j < m; ++j) {
            for (int32_t i = 0; i < m; ++i) {
                red_coef[p][j][i] = blue_coef[p][j][i] = coefficients[j * m + i];
            }
        }
    }
    // With the defaults this passes 6, 3, 2 and -2.
    finishPreparation(Geometry{n, m, (n - 2) / 2, -m + 1});
    preparedFor_ = settings;
    prepared_ = true;
}

bool Debayer_HighSpeed_A_Cam::Settings::operator==(const Settings& other) const {
    // Compares the six doubles one by one, so 0.0 and -0.0 count as equal, and only then the
    // integer fields.
    for (int32_t i = 0; i < 6; ++i) {
        // A NaN never equals itself: such settings are built every time.
        if (!(values[i] == other.values[i])) {
            return false;
        }
    }
    return tabsGreen == other.tabsGreen && tabsRedBlue == other.tabsRedBlue &&
           oddPhase == other.oddPhase;
}

void Debayer_HighSpeed_A_Cam::process(const RowSource* source) {
    resample(0, height(), source);
    // A NaN amount also differs from 0 and so enters unsharpMask, which then skips that plane.
    if (umask_g != 0.0 || umask_rb != 0.0) {
        unsharpMask();
    }
}

void Debayer_HighSpeed_A_Cam::unsharpMask() {
    // A height of 100 gives 66 rows here against 68 allocated output rows, so the padding rows are
    // left untouched.
    const int32_t rows = std::min(2 * height() / 3, outputRows());
    const int32_t cols = std::min(2 * width() / 3, outputCols());
    if (rows <= 0 || cols <= 0) {
        return;
    }
    sharpened_.resize(static_cast<size_t>(rows) * cols);
    // Plane 2 takes umask_g; planes 1 and 3 take umask_rb.
    for (int32_t plane = 1; plane <= 3; ++plane) {
        const double amount = plane == 2 ? umask_g : umask_rb;
        // A NaN amount sharpens nothing rather than blanking the plane.
        if (amount == 0.0 || std::isnan(amount)) {
            continue;
        }
        for (int32_t y = 0; y < rows; ++y) {
            // Edge rows and columns are repeated, so the 3 by 3 window never reaches outside the
            // area.
            const uint16_t* above = planeRow(plane, std::max(y - 1, 0));
            const uint16_t* centre = planeRow(plane, y);
            const uint16_t* below = planeRow(plane, std::min(y + 1, rows - 1));
            uint16_t* out = sharpened_.data() + static_cast<size_t>(y) * cols;
            for (int32_t x = 0; x < cols; ++x) {
                const int32_t left = std::max(x - 1, 0);
                const int32_t right = std::min(x + 1, cols - 1);
                const int32_t v = centre[x];
                // The weights are 4 at the centre, 2 on the sides and 1 at the corners. They add
                // to 16, hence the shift by 4.
                const int32_t blur =
                    (4 * v + 2 * (centre[left] + centre[right] + above[x] + below[x]) +
                     above[left] + above[right] + below[left] + below[right]) >>
                    4;
                // For v = 1000, blur 900 and amount 0.5 this gives 1500 - 450 = 1050. In a flat
                // area, where blur equals v, the value stays v.
                const double sharpened = v * (amount + 1.0) - blur * amount;
                // Negative results become 0, results above 65535 become 65535, and the rest are
                // truncated toward zero.
                out[x] = sharpened > 0.0 ? static_cast<uint16_t>(std::min(sharpened, 65535.0)) : 0;
            }
        }
        // The plane is overwritten only after all its rows are computed, so every blur reads
        // unsharpened neighbours.
        for (int32_t y = 0; y < rows; ++y) {
            std::copy(sharpened_.data() + static_cast<size_t>(y) * cols,
                      sharpened_.data() + static_cast<size_t>(y + 1) * cols, planeRow(plane, y));
        }
    }
}
