#pragma once

#include <cstdint>
#include <vector>

#include "nodes/bayer/engines/HighSpeedResampler.h"

// HighSpeed A with separate green and red/blue tap counts, cutoffs and cosine
// windows, and an unsharp mask after the resampling pass.
class Debayer_HighSpeed_A_Cam : public HighSpeedResampler {
public:
    Debayer_HighSpeed_A_Cam();

    // Builds the kernels and tables; tap counts are limited to 4..16 (green)
    // and 2..8 (red/blue). Kernels built for the same settings before are kept.
    void prepare();
    // The resampling pass, then unsharpMask when an amount is not 0; a source
    // brings the input rows in as they are needed.
    void process(const RowSource* source = nullptr);
    // Over the result area of floor(2 * width / 3) x floor(2 * height / 3).
    void unsharpMask();

    uint16_t tabs_g = 6;
    uint16_t tabs_rb = 3;
    double sharpness_g = 1.25;
    double sharpness_rb = 2.0;
    double cutoff_g = 0.74;
    double cutoff_rb = 0.75;
    double window_exp_g = 0.0;
    double window_exp_rb = 0.0;
    double umask_g = 0.0;
    double umask_rb = 0.0;

private:
    struct Settings {
        uint16_t tabsGreen;
        uint16_t tabsRedBlue;
        double values[6];  // sharpness, cutoff and window exponent, green then red/blue
        uint8_t oddPhase;
        bool operator==(const Settings& other) const;
    };
    bool prepared_ = false;
    Settings preparedFor_{};
    std::vector<uint16_t> sharpened_;
};
