/*
 * Evaluates the reconstruction kernels declared in the header. Each one works on |x|, so it is
 * symmetric, and returns 0 outside its support. The resamplers call evaluate once for each tap
 * distance when they build their weights.
 */
#include "SarthIP/InterpolationFunction.h"

#include <cmath>

namespace Brovik {

// A cubic piece for |x| < 1 and another for 1 <= |x| < 2. With B = 0.5 and C = 0, x = 0 gives 5/6
// ≈ 0.833. At |x| = 1 both pieces give 0.5 / 6 ≈ 0.083, so the curve is continuous there.
double BCSpline::evaluate(double x) const {
    const double a = std::fabs(x);
    if (a < 1.0) {
        return ((12.0 - 9.0 * B - 6.0 * C) * a * a * a + (-18.0 + 12.0 * B + 6.0 * C) * a * a +
                (6.0 - 2.0 * B)) /
               6.0;
    }
    if (a < 2.0) {
        return ((-B - 6.0 * C) * a * a * a + (6.0 * B + 30.0 * C) * a * a +
                (-12.0 * B - 48.0 * C) * a + (8.0 * B + 24.0 * C)) /
               6.0;
    }
    return 0.0;
}

double HermiteFilter::evaluate(double x) const {
    const double a = std::fabs(x);
    // Smoothstep: 1 at 0 and 0 at |x| = 1, with zero slope at both ends. For example, x = 0.5
    // gives (1 - 3) * 0.25 + 1 = 0.5.
    return a < 1.0 ? (2.0 * a - 3.0) * a * a + 1.0 : 0.0;
}

double TriangleFilter::evaluate(double x) const {
    const double a = std::fabs(x);
    return a < 1.0 ? 1.0 - a : 0.0;
}

double BellFilter::evaluate(double x) const {
    const double a = std::fabs(x);
    if (a < 0.5) {
        // x * x equals a * a, so the sign of x does not matter. Both pieces give 0.5 at |x| = 0.5.
        return 0.75 - x * x;
    }
    if (a < 1.5) {
        return 0.5 * (a - 1.5) * (a - 1.5);
    }
    return 0.0;
}

double CosineFilter::evaluate(double x) const {
    // Tests x itself against [-1, 1] instead of |x|. Because cos is even, the result is still
    // symmetric.
    return x >= -1.0 && x <= 1.0 ? (std::cos(M_PI * x) + 1.0) / 2.0 : 0.0;
}

double QuadraticFilter::evaluate(double x) const {
    const double a = std::fabs(x);
    if (a <= 0.5) {
        return 1.0 - 2.0 * x * x;
    }
    if (a <= 1.5) {
        return x * x - 2.5 * a + 1.5;
    }
    return 0.0;
}

double QuadraticBSplineFilter::evaluate(double x) const {
    const double a = std::fabs(x);
    if (a <= 0.5) {
        return 0.75 - x * x;
    }
    if (a <= 1.5) {
        return 0.5 * x * x - 1.5 * a + 1.125;
    }
    return 0.0;
}

}  // namespace Brovik
