/*
 * Declares the kernels that the resamplers sample at tap distances: an abstract evaluate(x) and
 * one subclass for each filter. The B/C spline carries its two shape parameters as public fields,
 * and BSpline is a fixed preset of it.
 */
#pragma once

namespace Brovik {

// A symmetric reconstruction kernel k(x) of the resamplers.
class InterpolationFunction {
public:
    virtual ~InterpolationFunction() = default;
    // Called with signed distances. Every implementation here uses |x| or an even expression, and
    // returns 0 beyond its support.
    virtual double evaluate(double x) const = 0;
};

// Cubic B/C spline; support |x| < 2.
class BCSpline : public InterpolationFunction {
public:
    BCSpline(double b, double c) : B(b), C(c) {}
    double evaluate(double x) const override;

    // Public and read on every call to evaluate, so a change after construction alters every later
    // value.
    double B;
    double C;
};

// The B/C spline with B = 0.5, C = 0.
class BSpline : public BCSpline {
public:
    BSpline() : BCSpline(0.5, 0.0) {}
};

// Support |x| < 1, as for TriangleFilter. The Bell and both quadratic filters reach |x| = 1.5, and
// CosineFilter covers [-1, 1].
class HermiteFilter : public InterpolationFunction {
public:
    double evaluate(double x) const override;
};

class TriangleFilter : public InterpolationFunction {
public:
    double evaluate(double x) const override;
};

class BellFilter : public InterpolationFunction {
public:
    double evaluate(double x) const override;
};

class CosineFilter : public InterpolationFunction {
public:
    double evaluate(double x) const override;
};

class QuadraticFilter : public InterpolationFunction {
public:
    double evaluate(double x) const override;
};

class QuadraticBSplineFilter : public InterpolationFunction {
public:
    double evaluate(double x) const override;
};

}  // namespace Brovik
