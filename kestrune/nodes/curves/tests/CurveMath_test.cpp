/*
 * Checks the curve math of the log, tone, display-gamma and Hermite helpers against fixed numbers.
 * It covers the built-in parameter records, the values each log curve derives from an exposure
 * index, points on each curve, and the index at which a curve's top crosses 1.0. Most expected
 * values are written to six decimals and compared within kSix. A few identities are held far
 * tighter, such as mid grey landing on encodingOffset and decode inverting encode. Each test
 * builds its own curves, so no state passes between tests.
 */
#include "nodes/curves/CurveMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Half a unit in the sixth place, so a value passes when it rounds to the six written digits.
constexpr double kSix = 5e-7;  // six decimals

// Each record field must equal its exact fraction rounded to float and widened back to double, so
// the records hold float-precision values; for example, 16.0 / 4095 taken in double alone would
// not compare equal.
TEST(CurveMathTest, BuiltInRecordsAreSinglePrecisionConstants) {
    const struct {
        double value;
        double exact;
    } cases[] = {
        {logKParametersTorva.blackSignal, 16.0 / 4095},
        {logKParametersTorva.blackOffset, 4.0 / 4095},
        {logKParametersTorva.midGraySignal, 0.01},
        {logKParametersTorva.encodingGain, 262.5 / 1023},
        {logKParametersTorva.encodingOffset, 400.0 / 1023},
        {logKParametersQ50Q51.blackOffset, 10.0 / 4095},
        {logKParametersQ50Q51.midGraySignal, 147.0 / 4095},
        {logKParametersQ50Q51.encodingGain, 300.0 / 1023},
        {logKParametersQ50Q51.encodingOffset, 470.0 / 1023},
        {logKv3ParametersTorva.encodingBlack, 95.0 / 1023},
        {logKv3ParametersTorva.cutPoint, 1.0 / 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, static_cast<double>(static_cast<float>(c.exact))) << c.exact;
    }
}

// For each exposure index, checks the derived scaledMidGray, logOffset, gain and offset. Index 0
// gives the same numbers as 400, so a non-positive index takes the nominal speed. Doubling the
// index halves scaledMidGray: 0.01 at 400, 0.005 at 800 and 0.0025 at 1600.
TEST(CurveMathTest, LogKv3DerivedValues) {
    const struct {
        double asa;
        double scaledMidGray, logOffset, gain, offset;
    } cases[] = {
        {800, 0.005, 0.052272, 0.247190, 0.385537},
        {400, 0.010, 0.064901, 0.256598, 0.383999},
        {0, 0.010, 0.064901, 0.256598, 0.383999},
        {1600, 0.0025, 0.038625, 0.237781, 0.387093},
    };
    for (const auto& c : cases) {
        const LogKv3Curve curve(logKv3ParametersTorva, c.asa);
        EXPECT_NEAR(curve.scaledMidGray, c.scaledMidGray, kSix) << c.asa;
        EXPECT_NEAR(curve.logOffset, c.logOffset, kSix) << c.asa;
        EXPECT_NEAR(curve.gain, c.gain, kSix) << c.asa;
        EXPECT_NEAR(curve.offset, c.offset, kSix) << c.asa;
        const double black = logKv3ParametersTorva.blackSignal;
        // Mid grey lands exactly on encodingOffset, black within 0.1 of a 10-bit code.
        EXPECT_NEAR(curve.evaluate(black + curve.scaledMidGray),
                    logKv3ParametersTorva.encodingOffset, 1e-15);
        // Black maps to about code 95 of 1023, the code in encodingBlack, within 0.1 of a code.
        EXPECT_NEAR(curve.evaluate(black) * 1023, 95.0, 0.1);
        // Zero input must give exactly zero at every index, not merely a value near it.
        EXPECT_EQ(curve.evaluate(0.0), 0.0);
    }
    // The exact black code differs slightly by index (about 94.930 at 400 and 94.944 at 800), so
    // the black check above holds only within 0.1 and is not an identity; the added term is 0.
    EXPECT_NEAR(LogKv3Curve(logKv3ParametersTorva, 400)
                        .evaluate(16.0 / 4095 * 0 + logKv3ParametersTorva.blackSignal) *
                    1023,
                94.930, 5e-4);
    EXPECT_NEAR(
        LogKv3Curve(logKv3ParametersTorva, 800).evaluate(logKv3ParametersTorva.blackSignal) * 1023,
        94.944, 5e-4);
}

// unclippedMaximum is the curve's top before clipping. At 1600 it is 1.005419 and evaluate(1.0)
// returns exactly 1.0. At 800 the top is below 1, and evaluate(1.0) gives 0.953936. The crossing
// lies between indices 1481.8 and 1482.
TEST(CurveMathTest, LogKv3SoftClip) {
    const LogKv3Curve at1600(logKv3ParametersTorva, 1600);
    EXPECT_NEAR(at1600.unclippedMaximum, 1.005419, kSix);
    EXPECT_EQ(at1600.evaluate(1.0), 1.0);
    EXPECT_NEAR(LogKv3Curve(logKv3ParametersTorva, 800).evaluate(1.0), 0.953936, kSix);
    EXPECT_LE(LogKv3Curve(logKv3ParametersTorva, 1481.8).unclippedMaximum, 1.0);
    EXPECT_GT(LogKv3Curve(logKv3ParametersTorva, 1482.0).unclippedMaximum, 1.0);
}

// A refused index makes setExposureIndex return false and leaves gain as it was at 800. The
// refused values are the current index itself, values below 1, zero, negatives and NaN. A curve
// constructed with 0.5 reports no exposure.
TEST(CurveMathTest, LogKv3RefusedExposureIndexChangesNothing) {
    LogKv3Curve curve(logKv3ParametersTorva, 800);
    const double gain = curve.gain;
    for (double refused : {800.0, 0.5, 0.0, -3.0, std::nan("")}) {
        EXPECT_FALSE(curve.setExposureIndex(refused)) << refused;
        EXPECT_EQ(curve.gain, gain);
    }
    EXPECT_TRUE(curve.setExposureIndex(1600));
    EXPECT_FALSE(LogKv3Curve(logKv3ParametersTorva, 0.5).hasExposure());
}

// Checks fixed LogKCurve values. At index 50, input 0 gives 0.030849, while 400 and 3200 give 0.
// The mid-grey input black + midGraySignal / exposureRatio must land on encodingOffset for both
// records at every index checked.
TEST(CurveMathTest, LogKValues) {
    const struct {
        const LogKParameters* record;
        double asa, x, value;
    } cases[] = {
        {&logKParametersTorva, 400, 1.0, 0.893490},  {&logKParametersTorva, 800, 1.0, 0.949425},
        {&logKParametersTorva, 1600, 1.0, 0.999724}, {&logKParametersTorva, 400, 0.0, 0.0},
        {&logKParametersTorva, 3200, 0.0, 0.0},      {&logKParametersTorva, 50, 0.0, 0.030849},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(LogKCurve(*c.record, c.asa).evaluate(c.x), c.value, kSix) << c.asa;
    }
    for (double asa : {50.0, 400.0, 800.0, 3200.0}) {
        for (const LogKParameters* record : {&logKParametersTorva, &logKParametersQ50Q51}) {
            const LogKCurve curve(*record, asa);
            EXPECT_NEAR(
                curve.evaluate(record->blackSignal + record->midGraySignal / curve.exposureRatio),
                record->encodingOffset, 1e-12);
        }
    }
    // Where the top of the curve passes 1.0.
    EXPECT_LT(LogKCurve(logKParametersTorva, 1606.3).evaluate(1.0), 1.0);
    EXPECT_GT(LogKCurve(logKParametersTorva, 1606.7).evaluate(1.0), 1.0);
    // The Q50/Q51 record crosses 1.0 far earlier, between indices 733.5 and 733.9.
    EXPECT_LT(LogKCurve(logKParametersQ50Q51, 733.5).evaluate(1.0), 1.0);
    EXPECT_GT(LogKCurve(logKParametersQ50Q51, 733.9).evaluate(1.0), 1.0);
    // An index <= 0 is the nominal speed.
    EXPECT_EQ(LogKCurve(logKParametersTorva, 0).gain, LogKCurve(logKParametersTorva, 400).gain);
}

// ToneCurveV3(1, 2) fixes 0 and 1 exactly and sends -1 to 0 and 2 to 1. It passes through
// 0.256→0.17, 0.391→0.4 and 0.606→0.8 within 1e-15.
TEST(CurveMathTest, ToneCurves) {
    const ToneCurveV3 tone(1, 2);
    const struct {
        double x, value, tolerance;
    } cases[] = {
        {0.0, 0.0, 0},         {0.256, 0.17, 1e-15}, {0.391, 0.4, 1e-15},
        {0.606, 0.8, 1e-15},   {1.0, 1.0, 0},        {0.1, 0.043628, kSix},
        {0.5, 0.608232, kSix}, {-1.0, 0.0, 0},       {2.0, 1.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(tone.evaluate(c.x), c.value, c.tolerance) << c.x;
    }
    // ToneCurve(1, 1, 1) and ToneCurveV3(1, 1) agree to about eight decimals at 0.5 but not bit
    // for bit, so both results are pinned exactly.
    EXPECT_EQ(ToneCurve(1, 1, 1).evaluate(0.5), 0.6340630771379588);
    EXPECT_EQ(ToneCurveV3(1, 1).evaluate(0.5), 0.6340630719134667);
    // Every knee 0..3 and shoulder 0..4 pair must stay within [0, 1] over 1001 even steps; ASSERT
    // stops at the first miss, and the stream names the pair and step.
    for (int knee = 0; knee <= 3; ++knee) {
        for (int shoulder = 0; shoulder <= 4; ++shoulder) {
            const ToneCurveV3 curve(knee, shoulder);
            for (int i = 0; i <= 1000; ++i) {
                const double y = curve.evaluate(i / 1000.0);
                ASSERT_GE(y, 0.0) << knee << " " << shoulder << " " << i;
                ASSERT_LE(y, 1.0) << knee << " " << shoulder << " " << i;
            }
        }
    }
}

// The pair (2.725, 0.097) derives breakPoint 0.056232 and linearDivisor 12.007961. encode(i,
// 65535) keeps 0 and 65535 fixed and maps 100 to 1201 and 10000 to 29706.
TEST(CurveMathTest, DisplayGamma) {
    const DisplayGammaCurve itu(2.725, 0.097);
    EXPECT_NEAR(itu.breakPoint, 0.056232, kSix);
    EXPECT_NEAR(itu.linearDivisor, 12.007961, kSix);
    const struct { int i, code; } codes[] = {{0, 0}, {100, 1201}, {10000, 29706}, {65535, 65535}};
    for (const auto& c : codes) {
        EXPECT_EQ(itu.encode(c.i, 65535), c.code) << c.i;
    }
    const DisplayGammaCurve p3(3.0, 0.112);
    EXPECT_NEAR(p3.breakPoint, 0.056, 1e-15);
    EXPECT_NEAR(p3.linearDivisor, 16.239571, kSix);
    // decode inverts encode.
    for (double v : {0.3, 0.9}) {
        const double x = itu.decode(v);
        // Writes out the power branch: x to the 1/gamma, times 1 + offset, minus offset, must give
        // v back.
        EXPECT_NEAR(std::pow(x, 1 / 2.725) * 1.097 - 0.097, v, 1e-12);
    }
    // gamma 1: only the linear branch.
    const DisplayGammaCurve linear(1.0, 1.0);
    EXPECT_TRUE(std::isinf(linear.breakPoint));
    // With an infinite break point every sample takes the linear branch; here 1000 encodes to
    // 2000.
    EXPECT_EQ(linear.encode(1000, 65535), 2000);
}

// The weights are exact binary fractions, so EXPECT_DOUBLE_EQ's few-ulp tolerance is enough; the
// first two weights sum to 1.
TEST(CurveMathTest, HermiteWeights) {
    const auto w = hermiteBasis(0.5, 0.0, 2.0);
    EXPECT_DOUBLE_EQ(w[0], 0.84375);
    EXPECT_DOUBLE_EQ(w[1], 0.15625);
    EXPECT_DOUBLE_EQ(w[2], 0.28125);
    EXPECT_DOUBLE_EQ(w[3], -0.09375);
}

}  // namespace
