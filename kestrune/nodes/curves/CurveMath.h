#pragma once

#include <array>

// The camera curves every curve table is computed from. Plain values: no
// threading, no logging; everything that does not depend on the input is
// derived once, so that evaluation is cheap enough for 65536 entries.

// Version-1 log encoding parameters.
struct LogKParameters {
    double nominalSpeed;
    double blackSignal;
    double blackOffset;
    double midGraySignal;
    double encodingGain;
    double encodingOffset;
};

// Version-3 log encoding parameters.
struct LogKv3Parameters {
    double nominalSpeed;
    double blackSignal;
    double midGraySignal;
    double encodingGain;
    double encodingOffset;
    double encodingBlack;
    double cutPoint;
};

// The built-in records; every value is a single-precision constant widened to
// double. Constant-initialised, so they are complete before any dynamic
// initialiser reads them.
extern const LogKParameters logKParametersTorva;
extern const LogKParameters logKParametersQ50Q51;
extern const LogKv3Parameters logKv3ParametersTorva;

// Cubic Hermite weights of x on [x0, x1]; the interval length is folded into
// the two tangent weights, so tangents are plain slopes.
std::array<double, 4> hermiteBasis(double x, double x0, double x1);

class LogKCurve {
public:
    // An exposure index <= 0 stands for the nominal speed.
    LogKCurve(const LogKParameters& record, double exposureIndex);
    double evaluate(double x) const;

    double exposureRatio;
    double blackSignal;
    double blackOffset;
    double logDenominator;
    double gain;
    double encodingOffset;
    double toeStart;
    double toeNext;
};

class LogKv3Curve {
public:
    // Exactly 0 stands for the nominal speed.
    LogKv3Curve(const LogKv3Parameters& record, double exposureIndex);

    // False, and nothing changes, for indices below 1 (or not a number) and
    // for the current one.
    bool setExposureIndex(double exposureIndex);
    // Whether an exposure index has been accepted; without one the curve has
    // no derived values.
    bool hasExposure() const { return exposureRatio > 0.0; }
    double evaluate(double x) const;
    // floor(evaluate(i / n) * n + 0.5), before the conversion to int.
    double encodeUnconverted(int i, int n) const;
    int encode(int i, int n) const;

    LogKv3Parameters record;
    double exposureRatio = 0.0;
    double scaledMidGray = 0.0;
    double gain = 0.0;
    double offset = 0.0;
    double logOffset = 0.0;
    double toeSlope = 0.0;
    double toeIntercept = 0.0;
    double unclippedMaximum = 0.0;

private:
    double logOrToe(double v) const;
};

// Five knots of a tone curve, interpolated by cubic Hermite segments.
struct ToneCurveKnots {
    std::array<double, 5> knots;
    std::array<double, 5> values;
    std::array<double, 5> tangents;
};

// Version 1: the knot constants in single precision, each segment raised to
// `exponent`.
class ToneCurve {
public:
    ToneCurve(double exponent, double knee, double shoulder);
    double evaluate(double x) const;

    ToneCurveKnots shape;
    double exponent;
};

// Version 3: the knot constants in double precision.
class ToneCurveV3 {
public:
    ToneCurveV3(double knee, double shoulder);
    double evaluate(double x) const;

    ToneCurveKnots shape;
};

// Display gamma with a linear toe. gamma 1 gives an infinite break point and
// only the linear branch.
class DisplayGammaCurve {
public:
    DisplayGammaCurve(double gamma, double offset);
    // Encoded to linear.
    double decode(double v) const;
    // Linear to encoded: floor(n * e + 0.5), before the conversion to int.
    double encodeUnconverted(int i, int n) const;
    int encode(int i, int n) const;

    double gamma;
    double offset;
    double breakPoint;
    double linearDivisor;
};
