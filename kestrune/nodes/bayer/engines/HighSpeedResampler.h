#pragma once

#include <cstdint>
#include <vector>

#include "core/ErrorValue.h"

// What the two HighSpeed A engines share: the planes, sized to the mosaic,
// the Q12 kernels per colour and phase, the phase and step tables, and the
// pass that turns every 6 x 6 block of a GRBG mosaic into a 4 x 4 block of
// RGB samples, each one kernel applied directly to the mosaic.
class HighSpeedResampler {
public:
    static constexpr int32_t kBlock = 16;   // a kernel's taps live in a 16 x 16 block
    static constexpr int32_t kPhases = 16;  // output position within its 4 x 4 block
    using CoefficientBlocks = int16_t[kPhases][kBlock][kBlock];

    // The vector paths of the pass, narrowest first. The widest one the
    // machine has is used unless limitVectors (for tests of each path) says
    // otherwise; every path gives the same samples.
    enum class Vectors { Sse2, Avx2, Avx512, Avx512Vnni };
    static void limitVectors(Vectors widest);
    static Vectors usedVectors();

    HighSpeedResampler();
    virtual ~HighSpeedResampler() = default;
    HighSpeedResampler(const HighSpeedResampler&) = delete;
    HighSpeedResampler& operator=(const HighSpeedResampler&) = delete;

    // Sizes the planes to a width x height mosaic and its output of
    // 4 * ceil(rows / 6) x 4 * ceil(columns / 6) samples. The memory is kept
    // while it is large enough, so a reused record allocates nothing.
    ErrorValue setSize(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t outputRows() const { return outputRows_; }
    int32_t outputCols() const { return outputCols_; }

    // Copies row r of the input mosaic (width() samples) in.
    void setInputRow(int32_t r, const uint16_t* samples);
    // Brings input rows [from, to) in through setInputRow, in row order.
    // The resampling pass calls it just before the rows are first read, so
    // that each row is still in the cache when its taps read it; every row
    // of the mosaic has been brought in when the pass returns. Such rows
    // share a ring of kRingRows rows, so inputSample is for rows set without
    // a source.
    struct RowSource {
        void (*bring)(void* context, HighSpeedResampler& engine, int32_t from, int32_t to);
        void* context;
    };
    // Sample (r, c) of the input mosaic.
    uint16_t inputSample(int32_t r, int32_t c) const {
        return static_cast<uint16_t>(laneRow(r)[(c % 6) * laneLength_ + c / 6] ^ 0x8000);
    }
    // Where the input lanes live; a reused record keeps them.
    const void* planeMemory() const { return decimated_.data(); }
    // Row r of output plane 1 (red), 2 (green) or 3 (blue), outputCols() samples.
    const uint16_t* outputRow(int32_t plane, int32_t r) const;
    // While set, output rows [0, rows) are written straight into the given
    // red, green and blue planes (row r at planes[k] + r * strides[k], each
    // row at least outputCols() samples), so that no copy is needed; later
    // rows stay in the record. outputRow() follows the target.
    void setOutputTarget(uint16_t* const planes[3], const size_t strides[3], int32_t rows);
    void clearOutputTarget() { target_.rows = 0; }

    CoefficientBlocks red_coef;
    CoefficientBlocks green_coef;
    CoefficientBlocks blue_coef;
    uint8_t red_phase[kPhases];
    uint8_t green_phase[kPhases];
    uint8_t blue_phase[kPhases];
    uint8_t red_col_step[4];
    uint8_t red_row_step[4];
    uint8_t green_col_step[4];
    uint8_t green_row_step[4];
    uint8_t blue_col_step[4];
    uint8_t blue_row_step[4];
    uint8_t odd_phase = 0;
    // Taps whose sample is at or above dead_pixel_limit are skipped and the
    // sum is divided by the coefficients used; when those sum to 0 or less,
    // the value of all taps stands.
    uint8_t ignore_dead_pixels = 0;
    uint16_t dead_pixel_limit = 65535;

protected:
    // Where the taps of a colour sit for the prepared tap counts.
    struct Geometry {
        int32_t greenTaps;      // N x N green taps
        int32_t redBlueTaps;    // h x h or M x M red/blue taps
        int32_t greenShift;     // k = (N - 2) / 2
        int32_t redBlueOffset;  // mosaic row/column of site 0 on the lower-bound-0 lattice
    };

    // Clears the coefficients and fills the phase and step tables from odd_phase.
    void startPreparation();
    // Records the geometry process() uses and the tap lists of each kernel.
    void finishPreparation(const Geometry& geometry);
    // Resampling pass over blocks of input rows; see processStripe. Without
    // a source, every input row must be set already.
    void resample(int32_t skipRows, int32_t rows, const RowSource* source = nullptr);
    uint16_t* planeRow(int32_t plane, int32_t r);

private:
    struct Tap {
        int32_t row;
        int32_t column;
        int32_t coefficient;
    };
    struct Kernel {
        std::vector<Tap> taps;  // non-zero taps only
        int64_t sum = 0;
        int64_t absoluteSum = 0;  // at most 32767: 32-bit vector sums are exact
    };
    struct Bounds {
        int32_t low;
        int32_t high;
        int32_t size;
        int32_t clamp(int32_t v) const { return v < low ? low : (v >= size ? high : v); }
    };
    struct ColourPass;

    // The taps of the four phases of one colour and output row r mod 4, paired
    // for the vector path: tap row and lane offset (column part) of each, and
    // the blocks [first, last) whose taps need no clamping.
    static constexpr int32_t kMaxPairs = kBlock * kBlock / 2;
    struct LaneTap {
        int32_t row;
        int32_t laneOffset;
    };
    struct InteriorLayout {
        bool usable = false;
        int32_t first = 0;
        int32_t last = 0;
        int32_t pairs[4] = {0, 0, 0, 0};
        int32_t bias[4] = {0, 0, 0, 0};
        LaneTap a[4][kMaxPairs];
        LaneTap b[4][kMaxPairs];
        int32_t coefficients[4][kMaxPairs];
    };

    // One output sample from the lane rows of its tap rows and the lane
    // positions of its tap columns, both clamped.
    uint16_t applyKernel(const Kernel& kernel, const int16_t* const* rowLanes,
                         const int32_t* columnLanes) const;
    // The clamped lane positions of the 16 tap columns of every output of the
    // border blocks (those outside some row's interior), per block and phase.
    void layOutBorderColumns(const ColourPass& pass, const InteriorLayout* layouts,
                             std::vector<int32_t>& columns) const;
    void resampleRow(const ColourPass& pass, const InteriorLayout* layout,
                     const int32_t* borderColumns, int32_t phaseRow, int32_t y,
                     uint16_t* out) const;
    void layOutInterior(const ColourPass& pass, int32_t phaseRow, InteriorLayout& layout) const;
    // The outputs of blocks [first, last) of one row, four phases at once, from
    // the input lanes.
    void resampleInterior(const ColourPass& pass, const InteriorLayout& layout, int32_t y,
                          uint16_t* out) const;

    Geometry geometry_{4, 2, 1, -1};
    Kernel redKernels_[kPhases];
    Kernel greenKernels_[kPhases];
    Kernel blueKernels_[kPhases];

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t outputRows_ = 0;
    int32_t outputCols_ = 0;
    std::vector<uint16_t> output_[3];
    struct OutputTarget {
        uint16_t* planes[3] = {nullptr, nullptr, nullptr};
        size_t strides[3] = {0, 0, 0};
        int32_t rows = 0;
    };
    OutputTarget target_;
    // The input mosaic: row r split by column modulo 6, lane m holding columns
    // 6n + m, so the four phases of consecutive blocks read consecutive
    // samples; each stored as a signed 16-bit value (sample - 32768).
    std::vector<int16_t> decimated_;
    // Rows of the ring the lanes live in while a source brings them, 0 for
    // one place per row. The taps of a block of output rows span at most
    // 2 * (kBlock + 6) rows.
    static constexpr int32_t kRingRows = 128;
    int32_t ringRows_ = 0;
    int16_t* laneRow(int32_t r) {
        return decimated_.data() +
               static_cast<size_t>(ringRows_ != 0 ? r % ringRows_ : r) * 6 * laneLength_;
    }
    const int16_t* laneRow(int32_t r) const {
        return decimated_.data() +
               static_cast<size_t>(ringRows_ != 0 ? r % ringRows_ : r) * 6 * laneLength_;
    }
    int32_t laneLength_ = 0;
    std::vector<InteriorLayout> layouts_;  // 3 colours x 4 output rows
    std::vector<int32_t> borderColumns_[3];
    // What the layouts above were made from: laying them out costs about as
    // much as a few rows of a stripe, and every stripe of a frame has the
    // same ones. The window height does not enter them.
    struct LayoutKey {
        uint64_t preparation = 0;  // kernels and geometry
        int32_t width = -1;
        int32_t laneLength = 0;
        int32_t outputCols = 0;
        uint8_t ignoreDeadPixels = 0;
        uint8_t oddPhase = 0;
        uint8_t phases[3][kPhases] = {};
        uint8_t columnSteps[3][4] = {};
    };
    LayoutKey currentLayoutKey() const;
    static bool sameLayout(const LayoutKey& a, const LayoutKey& b);
    uint64_t preparations_ = 0;  // finishPreparation calls
    bool laidOut_ = false;
    LayoutKey laidOutFor_;
};

namespace HighSpeedKernels {

// Sub-sample offsets of the green and red/blue kernels of each phase.
struct PhaseOffset {
    double greenDx;
    double greenDy;
    bool diagonal;
    double redBlueDx;
    double redBlueDy;
};
extern const PhaseOffset kPhaseOffsets[HighSpeedResampler::kPhases];

// sin(t) / t, 1 at 0.
double sinc(double t);

// Finds a gain g so that the rounded g * value[i] sum to 4096 (at most 1024
// tries, starting at startGain with damping d) and writes the rounded values.
// Returns their sum, 4096 or close to it when the tries ran out.
int64_t normalise(const double* values, int32_t count, double startGain, double damping,
                  int16_t* coefficients);

// The green kernel of tap count n on the rotated lattice of green sites: cut to
// a diamond, normalised and written into the 16 x 16 block.
// The green kernel of tap count n on the rotated lattice of green sites:
// K(j, i) = profileX[i] * profileY[j], the profile taken at tx and ty of the
// phase; cut to a diamond, normalised and written into the block. Only the
// values that land in the block are normalised, so odd tap counts sum to 4096
// too.
void buildGreenKernel(int32_t n, bool diagonal, const double* profileX, const double* profileY,
                      double startGain, double damping,
                      int16_t (*block)[HighSpeedResampler::kBlock]);

}  // namespace HighSpeedKernels
