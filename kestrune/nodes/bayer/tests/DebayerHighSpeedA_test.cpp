/*
 * Tests the two high-speed de-Bayer engines, Debayer_HighSpeed_A and Debayer_HighSpeed_A_Cam,
 * which resample a one-plane mosaic into three planes holding 4 output samples for every 6 mosaic
 * samples in each direction. Each test loads the mosaic through setSize and setInputRow, builds
 * the coefficient blocks and the phase and step tables with prepare, and runs process or
 * processStripe. It then reads planes 1 to 3 (red, green, blue, in the order the helpers index
 * them) through outputRow. Results are compared with kernel sums, with a tap-by-tap reference that
 * clamps border reads, with whole-image runs and with rows streamed in from a source. The only
 * state shared between engines is the vector limit set through the static limitVectors, which one
 * test lowers and then restores.
 */
#include "nodes/bayer/engines/DebayerHighSpeedA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nodes/bayer/engines/DebayerHighSpeedACam.h"

namespace {

using Mosaic = std::function<uint16_t(int32_t, int32_t)>;

// How far from 4096 a kernel may end when its gain search runs out of tries:
// equal taps of a symmetric kernel round together, so the sum moves in steps.
constexpr int64_t kNextTo4096 = 6;

// Loads the mosaic row by row and reads each row back through inputSample, so a row the engine
// stores wrongly fails here. An ASSERT failure returns from this helper only, and the calling test
// then goes on with a partly filled engine. value is called in row-major order, which fixes the
// samples that randomMosaic gives.
void fillInput(HighSpeedResampler& engine, int32_t width, int32_t height, const Mosaic& value) {
    ASSERT_FALSE(engine.setSize(width, height).isError());
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            row[c] = value(r, c);
        }
        engine.setInputRow(r, row.data());
        for (int32_t c = 0; c < width; ++c) {
            ASSERT_EQ(engine.inputSample(r, c), row[c]);
        }
    }
}

Mosaic flat(uint16_t value) {
    return [value](int32_t, int32_t) { return value; };
}

// The generator is shared by every copy of the returned function and ignores (r, c), so samples
// depend only on call order. The same seed gives the same mosaic only to a new function read in
// the same order; a function that has already been used carries on from where it stopped.
Mosaic randomMosaic(uint32_t seed) {
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator](int32_t, int32_t) { return static_cast<uint16_t>((*generator)() & 0xffff); };
}

// Sums every kBlock x kBlock tap of one phase's block, including the zeros beyond the tap count,
// which gives the kernel's full gain against the >> 12 scale.
int64_t blockSum(const int16_t (*block)[HighSpeedResampler::kBlock]) {
    int64_t sum = 0;
    for (int32_t j = 0; j < HighSpeedResampler::kBlock; ++j) {
        for (int32_t i = 0; i < HighSpeedResampler::kBlock; ++i) {
            sum += block[j][i];
        }
    }
    return sum;
}

// Every output sample of the three planes equals value.
bool outputIsFlat(const HighSpeedResampler& engine, uint16_t value) {
    for (int32_t plane = 1; plane <= 3; ++plane) {
        for (int32_t r = 0; r < engine.outputRows(); ++r) {
            for (int32_t c = 0; c < engine.outputCols(); ++c) {
                if (engine.outputRow(plane, r)[c] != value) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Every tap of a flat mosaic reads value, so each output sample is
// (value * kernel sum) >> 12 of its phase's kernel.
bool outputIsFlatResult(const HighSpeedResampler& engine, uint16_t value) {
    // Plane p reads the phase table and coefficient blocks at index p - 1, so planes 1, 2 and 3
    // are treated as red, green and blue.
    const uint8_t* phases[3] = {engine.red_phase, engine.green_phase, engine.blue_phase};
    const HighSpeedResampler::CoefficientBlocks* blocks[3] = {&engine.red_coef, &engine.green_coef,
                                                              &engine.blue_coef};
    for (int32_t plane = 1; plane <= 3; ++plane) {
        for (int32_t r = 0; r < engine.outputRows(); ++r) {
            for (int32_t c = 0; c < engine.outputCols(); ++c) {
                // Phases repeat every 4 output rows and columns; output (5, 6) uses table entry 4
                // * 1 + 2 = 6.
                const int32_t phase = phases[plane - 1][4 * (r % 4) + c % 4];
                // A flat result need not equal the input: with value 700, a kernel summing to 4090
                // gives 700 * 4090 >> 12 = 698. The clamp covers kernels summing above 4096 on
                // near-full values.
                const int64_t expected = (value * blockSum((*blocks[plane - 1])[phase])) >> 12;
                if (engine.outputRow(plane, r)[c] != std::clamp<int64_t>(expected, 0, 65535)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// In these cases the tap count is clamped to 4 .. 16, and odd_phase is 1 exactly when half the
// clamped count is odd. For example, 6 and 7 halve to 3 and give phase 1, 8 halves to 4 and gives
// 0, and 22 clamps to 16 and gives 0.
TEST(DebayerHighSpeedATest, SetTabsLimitsAndSetsTheOddPhase) {
    struct Case {
        int32_t n;
        uint16_t tabs;
        uint8_t oddPhase;
    };
    const Case cases[] = {{3, 4, 0},   {-7, 4, 0},  {4, 4, 0},   {5, 5, 0},
                          {6, 6, 1},   {7, 7, 1},   {8, 8, 0},   {10, 10, 1},
                          {15, 15, 1}, {16, 16, 0}, {20, 16, 0}, {22, 16, 0}};
    for (const Case& test : cases) {
        Debayer_HighSpeed_A engine;
        engine.setTabs(test.n);
        EXPECT_EQ(engine.tabs, test.tabs) << test.n;
        EXPECT_EQ(engine.odd_phase, test.oddPhase) << test.n;
    }
}

// Every green and red/blue kernel sums to 4096, or next to it where the gain
// search ran out of tries; odd tap counts included.
TEST(DebayerHighSpeedATest, EveryKernelSumsTo4096OrNextToIt) {
    for (int32_t n = 4; n <= 16; ++n) {
        Debayer_HighSpeed_A engine;
        engine.setTabs(n);
        engine.prepare();
        for (int32_t p = 0; p < HighSpeedResampler::kPhases; ++p) {
            EXPECT_NEAR(blockSum(engine.green_coef[p]), 4096, kNextTo4096)
                << "A n=" << n << " p=" << p;
            EXPECT_NEAR(blockSum(engine.red_coef[p]), 4096, kNextTo4096)
                << "A n=" << n << " p=" << p;
            // For each phase, blue's block must sum exactly like red's block with the same index.
            EXPECT_EQ(blockSum(engine.blue_coef[p]), blockSum(engine.red_coef[p]));
        }
    }
    // The Cam engine takes separate green and red/blue tap counts, so all 91 pairs of n in 4 .. 16
    // and m in 2 .. 8 are built.
    for (uint16_t n = 4; n <= 16; ++n) {
        for (uint16_t m = 2; m <= 8; ++m) {
            Debayer_HighSpeed_A_Cam engine;
            engine.tabs_g = n;
            engine.tabs_rb = m;
            engine.prepare();
            for (int32_t p = 0; p < HighSpeedResampler::kPhases; ++p) {
                EXPECT_NEAR(blockSum(engine.green_coef[p]), 4096, kNextTo4096)
                    << "Cam n=" << n << " p=" << p;
                EXPECT_NEAR(blockSum(engine.red_coef[p]), 4096, kNextTo4096)
                    << "Cam m=" << m << " p=" << p;
            }
        }
    }
}

// A gain that cannot reach 4096 ends after its tries next to it, and the
// coefficients are used as they are.
TEST(DebayerHighSpeedATest, GainSearchEndsNextTo4096) {
    // Three equal values round to three equal coefficients, so the sum is a multiple of 3 and
    // cannot be 4096. The nearest sums are 4095 and 4098, both within 3.
    const double values[3] = {1.0, 1.0, 1.0};
    int16_t coefficients[3];
    const int64_t sum = HighSpeedKernels::normalise(values, 3, 1024.0, 0.75, coefficients);
    EXPECT_NE(sum, 4096);
    EXPECT_LE(std::abs(sum - 4096), 3);
    // The returned sum is exactly three times the first coefficient, so the taps stay equal
    // instead of one being adjusted to close the gap.
    EXPECT_EQ(sum, 3 * coefficients[0]);
}

// Tab counts set directly are limited too: no kernel leaves its block, and
// the taps outside the tap count stay 0.
TEST(DebayerHighSpeedATest, TapCountsSetDirectlyAreLimited) {
    // Writing tabs directly bypasses setTabs, so prepare must clamp it itself: 40 becomes 16 and 1
    // becomes 4.
    Debayer_HighSpeed_A a;
    a.tabs = 40;
    a.prepare();
    EXPECT_EQ(a.tabs, 16);
    Debayer_HighSpeed_A small;
    small.tabs = 1;
    small.prepare();
    EXPECT_EQ(small.tabs, 4);
    // With 4 green taps, only the top-left 4 x 4 of each green block may be non-zero; with 2 red
    // taps, only the top-left 2 x 2 of each red block.
    for (int32_t p = 0; p < HighSpeedResampler::kPhases; ++p) {
        for (int32_t j = 0; j < HighSpeedResampler::kBlock; ++j) {
            for (int32_t i = 0; i < HighSpeedResampler::kBlock; ++i) {
                if (j >= 4 || i >= 4) {
                    EXPECT_EQ(small.green_coef[p][j][i], 0);
                }
                if (j >= 2 || i >= 2) {
                    EXPECT_EQ(small.red_coef[p][j][i], 0);
                }
            }
        }
    }
    // Cam clamps tabs_g 0 up to 4 and tabs_rb 100 down to 8. The flat run then shows that each
    // output gets its clamped kernel's sum result.
    Debayer_HighSpeed_A_Cam cam;
    cam.tabs_g = 0;
    cam.tabs_rb = 100;
    cam.prepare();
    EXPECT_EQ(cam.tabs_g, 4);
    EXPECT_EQ(cam.tabs_rb, 8);
    fillInput(cam, 30, 24, flat(700));
    cam.process();
    EXPECT_TRUE(outputIsFlatResult(cam, 700));
}

// A record reused for the next frame keeps its kernels only while the
// settings stay; any change builds them again, as a fresh record would.
TEST(DebayerHighSpeedATest, ReusedRecordsFollowChangedSettings) {
    // Only the first fill reads this function. Later fills build a new randomMosaic(23), because
    // reusing this one would continue its generator and give a different mosaic.
    const Mosaic mosaic = randomMosaic(23);
    // Concatenates the three planes row by row, so two engines compare equal only if their sizes
    // and every sample match.
    auto output = [](const HighSpeedResampler& engine) {
        std::vector<uint16_t> samples;
        for (int32_t plane = 1; plane <= 3; ++plane) {
            for (int32_t r = 0; r < engine.outputRows(); ++r) {
                const uint16_t* row = engine.outputRow(plane, r);
                samples.insert(samples.end(), row, row + engine.outputCols());
            }
        }
        return samples;
    };
    // The changes accumulate on reused, so each round checks all the settings applied so far, not
    // just the latest one.
    const std::function<void(Debayer_HighSpeed_A&)> changes[] = {
        [](Debayer_HighSpeed_A& e) { e.setTabs(10); },
        [](Debayer_HighSpeed_A& e) { e.sharpness_g = 2.0; },
        [](Debayer_HighSpeed_A& e) { e.sharpness_rb = 1.5; },
        [](Debayer_HighSpeed_A& e) { e.setTabs(6); },
    };
    Debayer_HighSpeed_A reused;
    fillInput(reused, 48, 36, mosaic);
    reused.prepare();
    reused.process();
    for (const auto& change : changes) {
        change(reused);
        // fresh copies the current settings, so any kernel or table that reused kept from its
        // previous prepare shows up as a difference.
        Debayer_HighSpeed_A fresh;
        fresh.setTabs(reused.tabs);
        fresh.sharpness_g = reused.sharpness_g;
        fresh.sharpness_rb = reused.sharpness_rb;
        fillInput(fresh, 48, 36, randomMosaic(23));
        fresh.prepare();
        fresh.process();
        // reused is refilled and prepared again with the same mosaic before its output is
        // compared.
        fillInput(reused, 48, 36, randomMosaic(23));
        reused.prepare();
        reused.process();
        EXPECT_EQ(output(reused), output(fresh)) << reused.tabs;
    }
    const std::function<void(Debayer_HighSpeed_A_Cam&)> camChanges[] = {
        [](Debayer_HighSpeed_A_Cam& e) { e.tabs_g = 10; },
        [](Debayer_HighSpeed_A_Cam& e) { e.cutoff_rb = 0.5; },
        [](Debayer_HighSpeed_A_Cam& e) { e.window_exp_g = 1.0; },
        [](Debayer_HighSpeed_A_Cam& e) { e.odd_phase = 0; },
    };
    Debayer_HighSpeed_A_Cam reusedCam;
    fillInput(reusedCam, 48, 36, randomMosaic(5));
    reusedCam.prepare();
    reusedCam.process();
    for (const auto& change : camChanges) {
        change(reusedCam);
        // A fresh record with every change so far.
        Debayer_HighSpeed_A_Cam built;
        // Replays the changes up to and including the current one, found by comparing addresses,
        // so built carries the same cumulative settings as reusedCam.
        for (const auto& applied : camChanges) {
            applied(built);
            if (&applied == &change) {
                break;
            }
        }
        fillInput(built, 48, 36, randomMosaic(5));
        built.prepare();
        built.process();
        fillInput(reusedCam, 48, 36, randomMosaic(5));
        reusedCam.prepare();
        reusedCam.process();
        EXPECT_EQ(output(reusedCam), output(built));
    }
}

// Output written straight into a caller's planes equals the record's own.
TEST(DebayerHighSpeedATest, OutputTargetTakesTheRowsItCovers) {
    // own writes into its own planes and gives the expected samples for every row.
    Debayer_HighSpeed_A own;
    fillInput(own, 60, 42, randomMosaic(9));
    own.prepare();
    own.process();
    Debayer_HighSpeed_A aimed;
    fillInput(aimed, 60, 42, randomMosaic(9));
    const int32_t cols = aimed.outputCols();
    // Each caller row has 3 extra samples past the output width, filled with 7, to show that the
    // engine writes exactly cols samples per row.
    const size_t stride = static_cast<size_t>(cols) + 3;
    // Only the first outputRows - 4 rows get caller memory; the remaining rows must stay in the
    // engine's own planes.
    const int32_t covered = aimed.outputRows() - 4;
    std::vector<uint16_t> planes[3];
    uint16_t* starts[3];
    size_t strides[3];
    for (int32_t k = 0; k < 3; ++k) {
        planes[k].assign(stride * static_cast<size_t>(covered), 7);
        starts[k] = planes[k].data();
        strides[k] = stride;
    }
    aimed.setOutputTarget(starts, strides, covered);
    aimed.prepare();
    aimed.process();
    for (int32_t k = 0; k < 3; ++k) {
        for (int32_t r = 0; r < aimed.outputRows(); ++r) {
            // Plane k + 1 takes starts[k]. Rows below covered must point into the caller's plane
            // at r * stride, and later rows must not.
            ASSERT_EQ(aimed.outputRow(k + 1, r) == starts[k] + r * stride, r < covered);
            const std::vector<uint16_t> got(aimed.outputRow(k + 1, r),
                                            aimed.outputRow(k + 1, r) + cols);
            const std::vector<uint16_t> expected(own.outputRow(k + 1, r),
                                                 own.outputRow(k + 1, r) + cols);
            EXPECT_EQ(got, expected) << k << " " << r;
        }
        for (int32_t r = 0; r < covered; ++r) {
            EXPECT_EQ(planes[k][r * stride + cols], 7) << "the padding stays";
        }
    }
    // After clearing, row 0 must read from the engine's own memory again.
    aimed.clearOutputTarget();
    EXPECT_NE(aimed.outputRow(1, 0), starts[0]);
}

TEST(DebayerHighSpeedATest, PhaseAndStepTablesForBothOddPhases) {
    // shifted[p] is the phase two rows and two columns along: p = 4r + c maps to 4((r + 2) % 4) +
    // (c + 2) % 4. So 0 maps to 10, and 9 (row 2, column 1) maps to 3.
    const uint8_t shifted[16] = {10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5};
    const uint8_t stepsA[4] = {0, 1, 1, 1};
    const uint8_t stepsB[4] = {1, 1, 0, 1};
    // The green steps 1, 2, 1, 2 advance 6 mosaic samples per 4 outputs. Each red/blue step set
    // adds 3 half-resolution sites, also 6 mosaic samples, with its zero step placed at the first
    // or the third output.
    const uint8_t greenSteps[4] = {1, 2, 1, 2};
    for (int32_t n : {6, 8}) {
        Debayer_HighSpeed_A engine;
        engine.setTabs(n);
        engine.prepare();
        // odd_phase swaps which of red and blue takes the shifted phases, and which step set each
        // uses along rows and along columns.
        const bool odd = engine.odd_phase == 1;
        EXPECT_EQ(odd, n == 6);
        for (int32_t p = 0; p < 16; ++p) {
            EXPECT_EQ(engine.green_phase[p], p);
            EXPECT_EQ(engine.red_phase[p], odd ? p : shifted[p]) << n << " " << p;
            EXPECT_EQ(engine.blue_phase[p], odd ? shifted[p] : p) << n << " " << p;
        }
        for (int32_t t = 0; t < 4; ++t) {
            EXPECT_EQ(engine.green_col_step[t], greenSteps[t]);
            EXPECT_EQ(engine.green_row_step[t], greenSteps[t]);
            EXPECT_EQ(engine.red_col_step[t], odd ? stepsA[t] : stepsB[t]);
            EXPECT_EQ(engine.blue_col_step[t], odd ? stepsB[t] : stepsA[t]);
            EXPECT_EQ(engine.red_row_step[t], odd ? stepsB[t] : stepsA[t]);
            EXPECT_EQ(engine.blue_row_step[t], odd ? stepsA[t] : stepsB[t]);
        }
    }
}

// Planes follow the mosaic: 4 * ceil(rows / 6) x 4 * ceil(columns / 6), also
// above 4096, and a reused record keeps its memory.
TEST(DebayerHighSpeedATest, PlanesAreSizedToTheMosaic) {
    Debayer_HighSpeed_A engine;
    ASSERT_FALSE(engine.setSize(1920, 1080).isError());
    // 1080 rows give 4 * ceil(1080 / 6) = 720, and 1920 columns give 4 * 320 = 1280.
    EXPECT_EQ(engine.outputRows(), 720);
    EXPECT_EQ(engine.outputCols(), 1280);
    // The allocation and row 0 are kept to show that a mosaic mapping to the same planes reuses
    // the memory. For example, 1918 x 1079 gives ceil(1079 / 6) = 180 and ceil(1918 / 6) = 320, so
    // the planes are again 720 x 1280.
    const void* input = engine.planeMemory();
    const uint16_t* red = engine.outputRow(1, 0);
    ASSERT_FALSE(engine.setSize(1920, 1080).isError());
    ASSERT_FALSE(engine.setSize(1918, 1079).isError());
    EXPECT_EQ(engine.planeMemory(), input);
    EXPECT_EQ(engine.outputRow(1, 0), red);
    EXPECT_EQ(engine.outputRows(), 720);
    EXPECT_EQ(engine.outputCols(), 1280);
    // A negative width is refused with an error.
    EXPECT_TRUE(engine.setSize(-1, 6).isError());

    // 4100 columns give 4 * ceil(4100 / 6) = 4 * 684 = 2736, and 13 rows give 4 * 3 = 12.
    fillInput(engine, 4100, 13, flat(1234));
    engine.prepare();
    engine.process();
    EXPECT_EQ(engine.outputRows(), 12);
    EXPECT_EQ(engine.outputCols(), 2736);
    EXPECT_TRUE(outputIsFlatResult(engine, 1234));
}

// Flat mosaics give flat results at every size, tiny and odd ones included
// (clamped taps stay inside the plane).
TEST(DebayerHighSpeedATest, FlatMosaicGivesFlatPlanes) {
    // The sizes include mosaics smaller than one 6 x 6 span, single rows and columns, and zero
    // sizes. Zero sizes leave the flat check with no samples to visit.
    const std::vector<std::pair<int32_t, int32_t>> sizes = {
        {36, 24}, {13, 7}, {6, 6}, {1, 1}, {2, 1}, {1, 9}, {5, 5}, {0, 0}, {0, 4}};
    for (const auto& [width, height] : sizes) {
        for (int32_t n : {4, 6, 8, 11, 16}) {
            Debayer_HighSpeed_A engine;
            engine.setTabs(n);
            engine.prepare();
            fillInput(engine, width, height, flat(40000));
            engine.process();
            EXPECT_TRUE(outputIsFlatResult(engine, 40000)) << width << "x" << height << " n=" << n;
        }
        // The Cam engine runs once per size, with its default tap counts.
        Debayer_HighSpeed_A_Cam cam;
        cam.prepare();
        fillInput(cam, width, height, flat(40000));
        cam.process();
        EXPECT_TRUE(outputIsFlatResult(cam, 40000)) << width << "x" << height << " cam";
    }
}

// Red at output (0, 0) and (0, 7) of a 12 x 12 mosaic, 8 taps (k = 3, odd
// phase 0): taps at rows 2j - 2 and columns 2(x + i) - 3, rows below 1 (row 0 too) taking
// 1 and columns at or beyond 12 taking 10. Green at (0, 0): rows and columns
// j - 3, below 0 taking 0. Red with 6 taps (k = 2, odd phase 1): rows 2j - 2
// below 0 taking 0, columns 2i - 1 below 1 taking 1.
TEST(DebayerHighSpeedATest, BorderTapsAreClampedToTheirBounds) {
    // Each sample encodes its position as 100 * row + column (at most 1111 here), so a tap clamped
    // to the wrong row or column changes the sum.
    const Mosaic numbered = [](int32_t r, int32_t c) { return uint16_t(100 * r + c); };
    // Applies one block to the listed tap rows and columns, with the same >> 12 and 16-bit clamp
    // as the engine.
    auto expected = [&](const int16_t(*block)[HighSpeedResampler::kBlock],
                        const std::vector<int32_t>& rows, const std::vector<int32_t>& cols) {
        int64_t sum = 0;
        for (size_t j = 0; j < rows.size(); ++j) {
            for (size_t i = 0; i < cols.size(); ++i) {
                sum += block[j][i] * static_cast<int64_t>(numbered(rows[j], cols[i]));
            }
        }
        return static_cast<uint16_t>(std::clamp<int64_t>(sum >> 12, 0, 65535));
    };
    Debayer_HighSpeed_A eight;
    eight.setTabs(8);
    eight.prepare();
    fillInput(eight, 12, 12, numbered);
    eight.process();
    // With 8 taps odd_phase is 0, so red output (0, 0) uses the shifted phase 10.
    EXPECT_EQ(eight.red_phase[0], 10);
    EXPECT_EQ(eight.outputRow(1, 0)[0], expected(eight.red_coef[10], {1, 1, 2, 4}, {0, 0, 1, 3}));
    // Output column 7 has phase 3, which is shifted to 9. The red column steps 1, 1, 0, 1 put it
    // at half-resolution column 3 + 1 + 1 + 0 = 5, so the taps fall on 7, 9, 11 and 13. Only 13
    // reaches past 12 and takes 10; 11 is kept.
    EXPECT_EQ(eight.outputRow(1, 0)[7], expected(eight.red_coef[9], {1, 1, 2, 4}, {7, 9, 11, 10}));
    EXPECT_EQ(eight.outputRow(2, 0)[0],
              expected(eight.green_coef[0], {0, 0, 0, 0, 1, 2, 3, 4}, {0, 0, 0, 0, 1, 2, 3, 4}));

    Debayer_HighSpeed_A six;
    six.setTabs(6);
    six.prepare();
    fillInput(six, 12, 12, numbered);
    six.process();
    // With 6 taps odd_phase is 1, so red keeps phase 0 and reads even rows from 0 and odd columns
    // from 1.
    EXPECT_EQ(six.outputRow(1, 0)[0], expected(six.red_coef[0], {0, 0, 2}, {1, 1, 3}));
}

// Output sample (row, column) of plane 1-3 computed tap by tap: positions
// from the step tables, tap rows and columns clamped to their bounds.
struct TapGeometry {
    int32_t greenTaps;
    int32_t redBlueTaps;
    int32_t greenShift;     // k
    int32_t redBlueOffset;  // -k (A) or 1 - M (Cam), for the bounds 0 .. size - 2
};

// Recomputes one output sample from the engine's own phase, step and coefficient tables,
// independently of its vector code.
uint16_t referenceSample(const HighSpeedResampler& e, const std::vector<uint16_t>& mosaic,
                         const TapGeometry& g, int32_t plane, int32_t row, int32_t column) {
    const int32_t width = e.width();
    const int32_t height = e.height();
    const uint8_t* phases[3] = {e.red_phase, e.green_phase, e.blue_phase};
    const uint8_t* rowSteps[3] = {e.red_row_step, e.green_row_step, e.blue_row_step};
    const uint8_t* colSteps[3] = {e.red_col_step, e.green_col_step, e.blue_col_step};
    const HighSpeedResampler::CoefficientBlocks* blocks[3] = {&e.red_coef, &e.green_coef,
                                                              &e.blue_coef};
    const int32_t c = plane - 1;
    // Maps an output index to a grid position: each whole group of four adds the sum of the four
    // steps, and the remainder adds the leading steps. Green index 5 gives 6 + 1 = 7.
    auto position = [](const uint8_t* steps, int32_t index) {
        int32_t p = (index / 4) * (steps[0] + steps[1] + steps[2] + steps[3]);
        for (int32_t t = 0; t < index % 4; ++t) {
            p += steps[t];
        }
        return p;
    };
    const int32_t y = position(rowSteps[c], row);
    const int32_t x = position(colSteps[c], column);
    const auto& block = (*blocks[c])[phases[c][4 * (row % 4) + column % 4]];
    // A value below low takes low, and a value at or past size takes high. Values between high and
    // size - 1 are kept, such as red column 11 of a 12-wide mosaic.
    auto clamp = [](int32_t v, int32_t low, int32_t high, int32_t size) {
        return v < low ? low : (v >= size ? high : v);
    };
    // Red with odd phase 0 and blue with odd phase 1 sit on rows 1 .. h-1.
    const bool rowsFromOne = (c == 0) == (e.odd_phase == 0);
    int64_t sum = 0;
    const int32_t taps = c == 1 ? g.greenTaps : g.redBlueTaps;
    for (int32_t j = 0; j < taps; ++j) {
        for (int32_t i = 0; i < taps; ++i) {
            int32_t r;
            int32_t q;
            if (c == 1) {
                // Green taps start k sites before the position: with k = 3, position 0 reads rows
                // and columns -3 .. 4, clamped to 0 and above.
                r = clamp(y + j - g.greenShift, 0, height - 1, height);
                q = clamp(x + i - g.greenShift, 0, width - 1, width);
            } else if (rowsFromOne) {
                // This colour reads odd rows within 1 .. h - 1 and even columns within 0 .. w - 2;
                // the other colour swaps both parities.
                r = clamp(2 * (y + j) + g.redBlueOffset + 1, 1, height - 1, height);
                q = clamp(2 * (x + i) + g.redBlueOffset, 0, width - 2, width);
            } else {
                r = clamp(2 * (y + j) + g.redBlueOffset, 0, height - 2, height);
                q = clamp(2 * (x + i) + g.redBlueOffset + 1, 1, width - 1, width);
            }
            sum += block[j][i] * static_cast<int64_t>(mosaic[r * width + q]);
        }
    }
    // The shift removes the 4096 kernel scale, and the clamp turns negative sums into 0 and large
    // ones into 65535.
    return static_cast<uint16_t>(std::clamp<int64_t>(sum >> 12, 0, 65535));
}

// Every sample of a wide random mosaic, interior and border, equals the
// reference, for both odd phases, both engines and every vector path (the
// widths reach the widest groups of blocks and their overlapping tails).
TEST(DebayerHighSpeedATest, EverySampleFollowsItsClampedTaps) {
    constexpr int32_t kHeight = 20;
    struct VectorLimit {
        // Restores the Avx512Vnni limit when the test ends, even after an ASSERT leaves it early,
        // so later tests are not held to a lower vector path.
        ~VectorLimit() {
            HighSpeedResampler::limitVectors(HighSpeedResampler::Vectors::Avx512Vnni);
        }
    } restore;
    using Vectors = HighSpeedResampler::Vectors;
    for (const Vectors vectors :
         {Vectors::Sse2, Vectors::Avx2, Vectors::Avx512, Vectors::Avx512Vnni}) {
        HighSpeedResampler::limitVectors(vectors);
        // These widths give outputs of 4 * 25 = 100 and 4 * 67 = 268 columns.
        for (const int32_t width : {150, 401}) {
            std::vector<uint16_t> mosaic(static_cast<size_t>(width) * kHeight);
            std::mt19937 generator(11);
            for (uint16_t& sample : mosaic) {
                sample = static_cast<uint16_t>(generator() & 0xffff);
            }
            // Reads the fixed vector by position, unlike randomMosaic, so every engine in the loop
            // sees the same mosaic.
            const Mosaic values = [&](int32_t r, int32_t c) { return mosaic[r * width + c]; };
            const std::string path = " vectors " + std::to_string(static_cast<int>(vectors)) +
                                     " width " + std::to_string(width);
            auto check = [&](const HighSpeedResampler& engine, const TapGeometry& geometry,
                             const std::string& name) {
                for (int32_t plane = 1; plane <= 3; ++plane) {
                    for (int32_t r = 0; r < engine.outputRows(); ++r) {
                        for (int32_t c = 0; c < engine.outputCols(); ++c) {
                            ASSERT_EQ(engine.outputRow(plane, r)[c],
                                      referenceSample(engine, mosaic, geometry, plane, r, c))
                                << name << path << " plane " << plane << " at " << r << "," << c;
                        }
                    }
                }
            };
            for (int32_t n : {4, 6, 8, 11, 16}) {
                Debayer_HighSpeed_A engine;
                engine.setTabs(n);
                engine.sharpness_g = 1.3;
                engine.prepare();
                fillInput(engine, width, kHeight, values);
                engine.process();
                // For A, n taps give green shift k = (n - 2) / 2 and n / 2 red/blue taps starting
                // k half-resolution sites back. For example, n = 11 gives k = 4 and 5 red taps.
                check(engine, TapGeometry{n, n / 2, (n - 2) / 2, -((n - 2) / 2)},
                      "A n=" + std::to_string(n));
            }
            for (uint16_t m : {2, 3, 8}) {
                Debayer_HighSpeed_A_Cam cam;
                cam.tabs_rb = m;
                // Here Cam's odd phase follows the parity of m, and its green kernel stays at 6
                // taps with shift 2.
                cam.odd_phase = m & 1;
                cam.prepare();
                fillInput(cam, width, kHeight, values);
                cam.process();
                check(cam, TapGeometry{6, m, 2, 1 - m}, "Cam m=" + std::to_string(m));
            }
        }
    }
}

// A stripe with enough rows around it gives the rows of the whole-image run.
TEST(DebayerHighSpeedATest, ProcessStripeEqualsThoseRowsOfProcess) {
    constexpr int32_t kWidth = 36;
    constexpr int32_t kHeight = 60;
    std::vector<uint16_t> mosaic(kWidth * kHeight);
    std::mt19937 generator(5);
    for (uint16_t& sample : mosaic) {
        sample = static_cast<uint16_t>(generator() & 0xffff);
    }
    const Mosaic whole = [&](int32_t r, int32_t c) { return mosaic[r * kWidth + c]; };
    for (int32_t n : {6, 8}) {
        Debayer_HighSpeed_A reference;
        reference.setTabs(n);
        reference.prepare();
        fillInput(reference, kWidth, kHeight, whole);
        reference.process();

        // Stripe rows 24..41 with 18 rows above and 18 below.
        constexpr int32_t kFirst = 24;
        constexpr int32_t kRows = 18;
        constexpr int32_t kOverlap = 18;
        Debayer_HighSpeed_A stripe;
        stripe.setTabs(n);
        stripe.prepare();
        // The stripe engine gets mosaic rows 6 .. 59: 18 rows of overlap above row 24, the 18
        // stripe rows, and 18 rows below.
        fillInput(stripe, kWidth, kRows + 2 * kOverlap,
                  [&](int32_t r, int32_t c) { return whole(r + kFirst - kOverlap, c); });
        stripe.processStripe(kOverlap, kRows);
        for (int32_t plane = 1; plane <= 3; ++plane) {
            // 18 mosaic rows give 12 output rows, and mosaic row 24 maps to output row 16, so
            // stripe row r must match reference row r + 16.
            for (int32_t r = 0; r < 2 * kRows / 3; ++r) {
                for (int32_t c = 0; c < reference.outputCols(); ++c) {
                    ASSERT_EQ(stripe.outputRow(plane, r)[c],
                              reference.outputRow(plane, r + 2 * kFirst / 3)[c])
                        << "n=" << n << " plane " << plane << " row " << r << " col " << c;
                }
            }
        }
    }
}

// Rows brought in by a source as the pass goes: the same output as rows set
// beforehand, every row brought once and in order, and none read before it
// is brought (the rows start out holding another mosaic).
TEST(DebayerHighSpeedATest, RowSourceGivesTheOutputOfRowsSetBefore) {
    struct Case {
        int32_t tabs;
        int32_t width;
        int32_t height;
        int32_t skip;  // rows of overlap above the stripe
    };
    // Heights beyond the ring of rows the engine keeps, too.
    const Case cases[] = {{4, 36, 60, 0},   {7, 36, 60, 12},  {8, 41, 61, 6},
                          {16, 36, 60, 12}, {8, 13, 7, 0},    {16, 6, 6, 0},
                          {10, 50, 97, 18}, {16, 38, 301, 0}, {5, 41, 400, 24}};
    // Serves rows of the real mosaic and records whether every request starts where the previous
    // one ended and asks for at least one row.
    struct Rows {
        const std::vector<uint16_t>* mosaic;
        int32_t width;
        int32_t next = 0;
        bool inOrder = true;
        // Static callback: the engine passes back the context pointer and a range that is copied
        // as rows from .. to - 1.
        static void bring(void* context, HighSpeedResampler& engine, int32_t from, int32_t to) {
            Rows& rows = *static_cast<Rows*>(context);
            rows.inOrder = rows.inOrder && from == rows.next && to > from;
            for (int32_t r = from; r < to; ++r) {
                engine.setInputRow(r, rows.mosaic->data() + static_cast<size_t>(r) * rows.width);
            }
            rows.next = to;
        }
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> mosaic(static_cast<size_t>(c.width) * c.height);
        // A distinct seed per case gives each tap count and width its own mosaic.
        std::mt19937 generator(static_cast<uint32_t>(c.tabs * 1000 + c.width));
        for (uint16_t& sample : mosaic) {
            sample = static_cast<uint16_t>(generator() & 0xffff);
        }
        const Mosaic values = [&](int32_t r, int32_t col) { return mosaic[r * c.width + col]; };
        const int32_t rows = c.height - c.skip;
        Debayer_HighSpeed_A reference;
        reference.setTabs(c.tabs);
        reference.prepare();
        fillInput(reference, c.width, c.height, values);
        reference.processStripe(c.skip, rows);

        Debayer_HighSpeed_A streamed;
        streamed.setTabs(c.tabs);
        streamed.prepare();
        // The input is first filled with a different random mosaic, so any row the engine reads
        // before the source brings it changes the output.
        fillInput(streamed, c.width, c.height, randomMosaic(99));
        Rows source{&mosaic, c.width};
        const HighSpeedResampler::RowSource from{&Rows::bring, &source};
        streamed.processStripe(c.skip, rows, &from);
        EXPECT_TRUE(source.inOrder) << "tabs " << c.tabs;
        // All rows up to the height must be brought, including the skip rows above the stripe.
        EXPECT_EQ(source.next, c.height) << "tabs " << c.tabs;
        for (int32_t plane = 1; plane <= 3; ++plane) {
            for (int32_t r = 0; r < reference.outputRows(); ++r) {
                for (int32_t col = 0; col < reference.outputCols(); ++col) {
                    ASSERT_EQ(streamed.outputRow(plane, r)[col], reference.outputRow(plane, r)[col])
                        << "tabs " << c.tabs << " " << c.width << "x" << c.height << " plane "
                        << plane << " row " << r << " col " << col;
                }
            }
        }
    }
    // The other engine's pass takes a source the same way.
    Debayer_HighSpeed_A_Cam reference;
    Debayer_HighSpeed_A_Cam streamed;
    std::vector<uint16_t> mosaic(40 * 301);
    std::mt19937 generator(31);
    for (uint16_t& sample : mosaic) {
        sample = static_cast<uint16_t>(generator() & 0xffff);
    }
    // Both Cam engines get the same tap counts and green unsharp amount before prepare.
    for (Debayer_HighSpeed_A_Cam* cam : {&reference, &streamed}) {
        cam->tabs_g = 12;
        cam->tabs_rb = 5;
        cam->umask_g = 0.5;
        cam->prepare();
    }
    fillInput(reference, 40, 301, [&](int32_t r, int32_t col) { return mosaic[r * 40 + col]; });
    reference.process();
    fillInput(streamed, 40, 301, randomMosaic(7));
    Rows source{&mosaic, 40};
    const HighSpeedResampler::RowSource from{&Rows::bring, &source};
    // process takes the source in the same way as processStripe.
    streamed.process(&from);
    EXPECT_TRUE(source.inOrder);
    EXPECT_EQ(source.next, 301);
    for (int32_t plane = 1; plane <= 3; ++plane) {
        for (int32_t r = 0; r < reference.outputRows(); ++r) {
            for (int32_t col = 0; col < reference.outputCols(); ++col) {
                ASSERT_EQ(streamed.outputRow(plane, r)[col], reference.outputRow(plane, r)[col])
                    << "plane " << plane << " row " << r << " col " << col;
            }
        }
    }
}

TEST(DebayerHighSpeedATest, DeadPixelsAreSkippedAndRenormalised) {
    Debayer_HighSpeed_A engine;
    // Samples above dead_pixel_limit count as dead while ignore_dead_pixels is set. Here 65535
    // appears wherever (7r + 3c) % 11 == 0, and an output of exactly 3000 shows those taps were
    // left out and the rest rescaled.
    engine.ignore_dead_pixels = 1;
    engine.dead_pixel_limit = 60000;
    engine.prepare();
    fillInput(engine, 24, 24, [](int32_t r, int32_t c) {
        return uint16_t((r * 7 + c * 3) % 11 == 0 ? 65535 : 3000);
    });
    engine.process();
    EXPECT_TRUE(outputIsFlat(engine, 3000));

    // Every tap skipped: the value of all taps.
    fillInput(engine, 24, 24, flat(65000));
    engine.process();
    EXPECT_TRUE(outputIsFlatResult(engine, 65000));
}

TEST(DebayerHighSpeedATest, ExtremeSettingsAndMosaicsStayInRange) {
    const Mosaic checkerboard = [](int32_t r, int32_t c) {
        return uint16_t(((r + c) & 1) ? 65535 : 0);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN, zero, huge and negative settings are run on both engines over a 0/65535 checkerboard.
    // Only a completed run is expected; the values are not checked.
    for (double sharpness : {nan, 0.0, 1e9, -3.0}) {
        Debayer_HighSpeed_A engine;
        engine.sharpness_g = engine.sharpness_rb = sharpness;
        engine.prepare();
        fillInput(engine, 30, 18, checkerboard);
        engine.process();
        Debayer_HighSpeed_A_Cam cam;
        cam.sharpness_g = cam.cutoff_rb = cam.window_exp_g = sharpness;
        cam.umask_g = cam.umask_rb = sharpness;
        cam.prepare();
        fillInput(cam, 30, 18, checkerboard);
        cam.process();
    }
    // At 65535, a kernel summing above 4096 would overflow: 65535 * 4100 >> 12 = 65598, which the
    // clamp brings to 65535.
    Debayer_HighSpeed_A saturated;
    saturated.prepare();
    fillInput(saturated, 30, 18, flat(65535));
    saturated.process();
    EXPECT_TRUE(outputIsFlatResult(saturated, 65535));
}

// With both amounts 0 the resampled planes stay; an amount sharpens only its
// colours: out = v (a + 1) - a blur, blur = (4v + 2 (edges) + corners) >> 4.
TEST(DebayerHighSpeedACamTest, UnsharpMask) {
    Debayer_HighSpeed_A_Cam cam;
    cam.prepare();
    fillInput(cam, 12, 12, randomMosaic(9));
    cam.process();
    // A 12 x 12 mosaic gives 8 x 8 planes, copied here before sharpening. resampled[0] stays empty
    // so the index matches the plane number.
    std::vector<uint16_t> resampled[4];
    for (int32_t plane = 1; plane <= 3; ++plane) {
        for (int32_t r = 0; r < 8; ++r) {
            resampled[plane].insert(resampled[plane].end(), cam.outputRow(plane, r),
                                    cam.outputRow(plane, r) + 8);
        }
    }
    // Neighbours outside the 8 x 8 plane repeat the nearest edge sample.
    auto at = [&](int32_t plane, int32_t r, int32_t c) {
        return static_cast<int32_t>(
            resampled[plane][std::clamp(r, 0, 7) * 8 + std::clamp(c, 0, 7)]);
    };
    // Only the green amount is set, and unsharpMask runs on the planes already produced.
    cam.umask_g = 1.5;
    cam.unsharpMask();
    // Red and blue must equal their copies exactly.
    for (int32_t plane : {1, 3}) {
        for (int32_t r = 0; r < 8; ++r) {
            for (int32_t c = 0; c < 8; ++c) {
                EXPECT_EQ(cam.outputRow(plane, r)[c], at(plane, r, c));
            }
        }
    }
    for (const auto& [r, c] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {3, 4}, {7, 7}}) {
        const int32_t v = at(2, r, c);
        const int32_t blur =
            (4 * v + 2 * (at(2, r, c - 1) + at(2, r, c + 1) + at(2, r - 1, c) + at(2, r + 1, c)) +
             at(2, r - 1, c - 1) + at(2, r - 1, c + 1) + at(2, r + 1, c - 1) +
             at(2, r + 1, c + 1)) >>
            4;
        // With a = 1.5, out = 2.5 v - 1.5 blur; for example, v = 1000 and blur = 800 give 1300.
        const double sharpened = v * 2.5 - blur * 1.5;
        // Negative results become 0, results above 65535 become 65535, and any fraction is
        // dropped.
        const uint16_t expected =
            sharpened <= 0 ? 0 : static_cast<uint16_t>(std::min(sharpened, 65535.0));
        EXPECT_EQ(cam.outputRow(2, r)[c], expected) << r << "," << c;
    }
}

}  // namespace
