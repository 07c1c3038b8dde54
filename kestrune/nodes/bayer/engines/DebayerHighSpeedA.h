#pragma once

#include <cstdint>

#include "nodes/bayer/engines/HighSpeedResampler.h"

// Demosaic and shrink to 2/3 in one pass with windowed-sinc kernels of one tap
// count. Used by one thread; a record may be reused for the next frame.
class Debayer_HighSpeed_A : public HighSpeedResampler {
public:
    Debayer_HighSpeed_A();

    // Below 4 gives 4; above 16 gives 16; odd_phase is bit 1 of n below 16.
    void setTabs(int32_t n);
    // Builds the kernels and tables; a tab count set directly is limited to
    // 4..16. Kernels built for the same settings before are kept.
    void prepare();
    // The whole mosaic; a source brings the input rows in as they are needed.
    void process(const RowSource* source = nullptr);
    // A stripe whose input starts with skip_rows rows of overlap (a multiple
    // of 6): rows blocks of output rows from 0 on.
    void processStripe(int32_t skip_rows, int32_t rows, const RowSource* source = nullptr);

    uint16_t tabs = 8;
    double sharpness_g = 1.0;
    double sharpness_rb = 1.0;

private:
    struct Settings {
        uint16_t tabs;
        double sharpnessGreen;
        double sharpnessRedBlue;
        uint8_t oddPhase;
        bool operator==(const Settings& other) const {
            return tabs == other.tabs && sharpnessGreen == other.sharpnessGreen &&
                   sharpnessRedBlue == other.sharpnessRedBlue && oddPhase == other.oddPhase;
        }
    };
    bool prepared_ = false;
    Settings preparedFor_{};
};
