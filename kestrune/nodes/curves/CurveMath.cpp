/*
 * Computes the curve formulas that the table generators sample: two log camera encodings, the
 * piecewise Hermite tone curves of two versions, and a display gamma with a linear foot. Constants
 * and version-1 factors keep their single-precision values. hermiteBasis supplies the cubic
 * weights used by the tone curves and by the soft clip of LogKv3Curve. The encode methods sample a
 * curve at i/n, round the result to a code on the same n scale, and saturate it to int.
 */
#include "nodes/curves/CurveMath.h"

#include <cmath>
#include <limits>

// Single-precision constants, widened: the tables are computed with exactly
// these values.
const LogKParameters logKParametersTorva{
    400.0,
    0.0039072041399776936,  // 16/4095
    0.0009768010349944234,  // 4/4095
    0.009999999776482582,   // 0.01
    0.25659823417663574,    // 262.5/1023
    0.39100685715675354,    // 400/1023
};

const LogKParameters logKParametersQ50Q51{
    200.0,
    0.0039072041399776936,  // 16/4095
    0.0024420025292783976,  // 10/4095
    0.03589743748307228,    // 147/4095
    0.29325512051582336,    // 300/1023
    0.45943304896354675,    // 470/1023
};

const LogKv3Parameters logKv3ParametersTorva{
    400.0,
    0.0039072041399776936,  // 16/4095
    0.009999999776482582,   // 0.01
    0.25659823417663574,    // 262.5/1023
    0.39100685715675354,    // 400/1023
    0.09286412596702576,    // 95/1023
    0.1111111119389534,     // 1/9
};

namespace {

// ln 2, 0.11 and 1/4095 as the version-1 curve has them: single precision.
constexpr double kLn2Single = 0.6931471824645996;
constexpr double kStopSlopeSingle = 0.11000001430511475;
constexpr double kOneCode12Single = 0.00024420025874860585;

// A double that may be out of range becomes an int without undefined
// behaviour: not-a-number gives 0, the rest saturates.
int saturatedInt(double value) {
    // Only NaN compares unequal to itself. In-range values truncate toward zero, so -2.7 gives -2.
    if (!(value == value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

double toneEvaluate(const ToneCurveKnots& shape, double x, double exponent, bool raise) {
    // Below the first knot the first value holds, and x in [knots[i], knots[i+1]) uses piece i.
    // Values from the last knot on, and NaN, fall through to values[4].
    if (x < shape.knots[0]) {
        return shape.values[0];
    }
    for (int i = 0; i < 4; ++i) {
        if (x < shape.knots[i + 1]) {
            const std::array<double, 4> w = hermiteBasis(x, shape.knots[i], shape.knots[i + 1]);
            const double y = w[0] * shape.values[i] + w[1] * shape.values[i + 1] +
                             w[2] * shape.tangents[i] + w[3] * shape.tangents[i + 1];
            return raise ? std::pow(y, exponent) : y;
        }
    }
    return shape.values[4];
}

// The knot table; `c` widens each constant the way the version needs.
template <class Constant>
ToneCurveKnots toneKnots(double knee, double shoulder, Constant c) {
    ToneCurveKnots shape;
    // c is applied to each literal before the arithmetic, so version 1 rounds every constant to
    // float while knee and shoulder stay double.
    shape.knots = {0.0, c(0.256), c(0.391), c(0.606), 1.0};
    shape.values = {0.0, c(0.14) + c(0.03) * knee, c(0.4), c(0.86) - c(0.03) * shoulder, 1.0};
    shape.tangents = {c(0.266) + c(0.1) * knee, c(1.208) - c(0.052) * knee,
                      c(2.3986) - c(0.15725) * (knee + shoulder), c(1.2591) + c(0.2331) * shoulder,
                      c(0.055) + c(0.05) * shoulder};
    return shape;
}

}  // namespace

std::array<double, 4> hermiteBasis(double x, double x0, double x1) {
    // At t = 0.5 the weights are 0.5, 0.5, h/8 and -h/8. The tangent weights carry h, so the
    // tangents are slopes in units of x.
    const double h = x1 - x0;
    const double t = (x - x0) / h;
    const double u = 1.0 - t;
    // Products from left to right, as written: the tables depend on the last bit.
    return {(2.0 * t + 1.0) * u * u, (3.0 - 2.0 * t) * t * t, t * h * u * u, -(t * h) * t * u};
}

// A non-positive exposure index keeps ratio 1. Index 800 at nominal speed 400 gives ratio 2, one
// stop, and a gain of (1 - 0.11/3) times the encoding gain.
LogKCurve::LogKCurve(const LogKParameters& record, double exposureIndex)
    : exposureRatio(exposureIndex > 0.0 ? exposureIndex / record.nominalSpeed : 1.0),
      blackSignal(record.blackSignal),
      blackOffset(record.blackOffset),
      logDenominator(record.midGraySignal + record.blackOffset) {
    const double stops = std::log(exposureRatio) / kLn2Single;
    gain = (1.0 - stops * kStopSlopeSingle / 3.0) * record.encodingGain;
    encodingOffset = record.encodingOffset;
    toeStart = std::log10(blackOffset / logDenominator) * gain + encodingOffset;
    // toeStart is the log value at the black signal and toeNext the value one 12-bit code above
    // it; the step is taken as (b + 1/4095) - b in single-precision terms rather than as 1/4095
    // itself.
    toeNext = std::log10(
                  (((blackSignal + kOneCode12Single) - blackSignal) * exposureRatio + blackOffset) /
                  logDenominator) *
                  gain +
              encodingOffset;
}

double LogKCurve::evaluate(double x) const {
    if (x > blackSignal) {
        return std::log10(((x - blackSignal) * exposureRatio + blackOffset) / logDenominator) *
                   gain +
               encodingOffset;
    }
    const double toe = (4095.0 * x - 4095.0 * blackSignal) * (toeNext - toeStart) + toeStart;
    const double line = 4095.0 * x / 1023.0;
    return toe > line ? toe : line;
}

LogKv3Curve::LogKv3Curve(const LogKv3Parameters& parameters, double exposureIndex)
    : record(parameters) {
    // The toe is the tangent of log10 at cutPoint: its slope is 1/(ln 10 * cutPoint), and its
    // intercept makes the line meet log10 there.
    toeSlope = 1.0 / (std::log(10.0) * record.cutPoint);
    toeIntercept = std::log10(record.cutPoint) - toeSlope * record.cutPoint;
    static_cast<void>(setExposureIndex(exposureIndex == 0.0 ? record.nominalSpeed : exposureIndex));
}

bool LogKv3Curve::setExposureIndex(double exposureIndex) {
    // Rejects indexes under 1 and NaN; an unchanged ratio returns false without recomputing
    // anything.
    if (!(exposureIndex >= 1.0)) {
        return false;
    }
    const double ratio = exposureIndex / record.nominalSpeed;
    if (ratio == exposureRatio) {
        return false;
    }
    exposureRatio = ratio;
    scaledMidGray = record.midGraySignal / exposureRatio;
    const double stops = std::log(exposureRatio) / std::log(2.0);
    gain = (1.0 - stops * 0.11 / 3.0) * record.encodingGain;
    offset = record.encodingOffset;
    // Two conditions depend on each other. logOffset puts the black signal (v = logOffset) on the
    // toe line at encodingBlack, and offset puts mid gray (v = 1 + logOffset) at encodingOffset.
    // Three fixed rounds alternate between them.
    for (int round = 0; round < 3; ++round) {
        logOffset = ((record.encodingBlack - offset) / gain - toeIntercept) / toeSlope;
        offset = record.encodingOffset - std::log10(logOffset + 1.0) * gain;
    }
    // This is the value that full scale (x = 1) would encode to before the soft clip.
    const double v = (1.0 - record.blackSignal) / scaledMidGray + logOffset;
    unclippedMaximum = gain * logOrToe(v) + offset;
    return true;
}

double LogKv3Curve::logOrToe(double v) const {
    return v > record.cutPoint ? std::log10(v) : toeSlope * v + toeIntercept;
}

double LogKv3Curve::evaluate(double x) const {
    const double v = (x - record.blackSignal) / scaledMidGray + logOffset;
    const double y = gain * logOrToe(v) + offset;
    // Negative codes clamp to 0. Up to 0.8, or when full scale stays within 1.0, the curve value
    // is used as it is.
    if (y < 0.0) {
        return 0.0;
    }
    if (y <= 0.8 || unclippedMaximum <= 1.0) {
        return y;
    }
    // Soft clip of [0.8, unclippedMaximum] onto [0.8, 1.0]: start slope 1,
    // end value 1.0, end slope k squared.
    const double k = 0.2 / (unclippedMaximum - 0.8);
    const std::array<double, 4> w = hermiteBasis(y, 0.8, unclippedMaximum);
    return w[0] * 0.8 + w[1] * 1.0 + w[2] * 1.0 + w[3] * (k * k);
}

double LogKv3Curve::encodeUnconverted(int i, int n) const {
    // Samples i/n and rounds half up on the n scale: 0.5 at n = 4095 gives 2047.5, then 2048.
    return std::floor(evaluate(static_cast<double>(i) / n) * n + 0.5);
}

int LogKv3Curve::encode(int i, int n) const {
    return saturatedInt(encodeUnconverted(i, n));
}

ToneCurve::ToneCurve(double exponent, double knee, double shoulder)
    : shape(toneKnots(knee, shoulder,
                      [](double c) { return static_cast<double>(static_cast<float>(c)); })),
      exponent(exponent) {}

double ToneCurve::evaluate(double x) const {
    return toneEvaluate(shape, x, exponent, true);
}

ToneCurveV3::ToneCurveV3(double knee, double shoulder)
    : shape(toneKnots(knee, shoulder, [](double c) { return c; })) {}

double ToneCurveV3::evaluate(double x) const {
    return toneEvaluate(shape, x, 1.0, false);
}

// The linear divisor makes the foot meet the power segment at breakPoint with the same slope.
// Gamma 2.4 and offset 0.055 give a breakPoint of about 0.0393 and a divisor of about 12.92.
DisplayGammaCurve::DisplayGammaCurve(double gamma, double offset)
    : gamma(gamma),
      offset(offset),
      breakPoint(offset / (gamma - 1.0)),
      linearDivisor(std::pow(offset + 1.0, gamma) * std::pow(gamma - 1.0, gamma - 1.0) /
                    (std::pow(gamma, gamma) * std::pow(offset, gamma - 1.0))) {}

double DisplayGammaCurve::decode(double v) const {
    if (v > breakPoint) {
        return std::pow((offset + v) / (offset + 1.0), gamma);
    }
    return v / linearDivisor;
}

double DisplayGammaCurve::encodeUnconverted(int i, int n) const {
    const double x = static_cast<double>(i) / n;
    double e;
    // breakPoint / linearDivisor is the decoded value at the break, so encoding inverts decode
    // piece by piece.
    if (x > breakPoint / linearDivisor) {
        e = std::pow(x, 1.0 / gamma) * (offset + 1.0) - offset;
    } else {
        e = linearDivisor * x;
    }
    return std::floor(n * e + 0.5);
}

int DisplayGammaCurve::encode(int i, int n) const {
    return saturatedInt(encodeUnconverted(i, n));
}
