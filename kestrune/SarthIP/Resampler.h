#pragma once

#include <gsl/gsl_interp.h>

#include <cstdint>
#include <memory>
#include <string>

#include "SarthIP/InterpolationFunction.h"
#include "SarthIP/img.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"

namespace Brovik {

// Resampling methods, by number.
enum ResamplingMethod : int32_t {
    RESAMPLE_BILINEAR = 0,
    RESAMPLE_NN = 1,
    RESAMPLE_BICUBIC = 2,
    RESAMPLE_HERMITE = 3,
    RESAMPLE_TRIANGLE = 4,
    RESAMPLE_BELL = 5,
    RESAMPLE_COSINE = 6,
    RESAMPLE_QUADRATIC = 7,
    RESAMPLE_QUADRATIC_BSPLINE = 8,
    RESAMPLE_BCSPLINE_GR = 9,
    RESAMPLE_BSPLINE_GR = 10,
    RESAMPLE_GSL_BILINEAR = 11,
    RESAMPLE_GSL_POLYNOMIAL = 12,
    RESAMPLE_GSL_CSPLINE = 13,
    RESAMPLE_GSL_AKIMA = 14,
};

// "bilinear", "nn", ... "GSLakima"; "unknown" for any other number.
const char* resamplingMethodName(int32_t method);

// Scales one plane into another. The scales are destination size over source
// size, horizontal for columns and vertical for rows; the owner sets them
// after construction.
template <typename T>
class Resampler {
public:
    Resampler();
    virtual ~Resampler();

    // Every colour of the source into the same colour of the destination;
    // failures are logged and answered.
    ErrorValue resample(img<T>& destination, const img<T>& source);
    virtual ErrorValue resample(matrix<T>& destination, const matrix<T>& source) = 0;

    void setHorizontalScale(double scale) { horizontalScale_ = scale; }
    void setVerticalScale(double scale) { verticalScale_ = scale; }
    double horizontalScale() const { return horizontalScale_; }
    double verticalScale() const { return verticalScale_; }
    // Where intermediate planes come from; a heap allocator by default.
    void setAllocator(std::unique_ptr<Oxel::Memory::MemAllocator> allocator);
    const Oxel::Memory::MemAllocator& allocator() const { return *allocator_; }

protected:
    std::unique_ptr<Oxel::Memory::MemAllocator> allocator_;
    double horizontalScale_ = 1.0;
    double verticalScale_ = 1.0;
};

// B/C spline resampling with B = 0, C = 0.5; only its two-to-one reduction is built.
template <typename T>
class BicubicResampler : public Resampler<T> {
public:
    using Resampler<T>::resample;
    ErrorValue resample(matrix<T>& destination, const matrix<T>& source) override;

    double B = 0.0;
    double C = 0.5;
};

// Two-to-one reduction with the four B/C spline taps at -1.5, -0.5, 0.5 and
// 1.5, first along rows into a transposed intermediate, then along columns.
// Every destination sample is written; taps beyond the source read its edge.
template <typename T>
class BicubicReduceBy2 : public BicubicResampler<T> {
public:
    using Resampler<T>::resample;
    ErrorValue resample(matrix<T>& destination, const matrix<T>& source) override;
};

// Down-sampling with one of the kernels: each sample is the mean of a
// horizontal and a vertical interpolation over the kernel's support around
// the nearest source sample (not a cascade of the two).
template <typename T>
class GenericResampler : public Resampler<T> {
public:
    explicit GenericResampler(uint32_t method);
    using Resampler<T>::resample;
    ErrorValue resample(matrix<T>& destination, const matrix<T>& source) override;

    uint32_t method() const { return method_; }
    // Null for a method without a kernel; resample then fails.
    const InterpolationFunction* kernel() const { return kernel_.get(); }

private:
    uint32_t method_;
    std::unique_ptr<InterpolationFunction> kernel_;
};

// Row-wise interpolation with GSL over a window of source samples around each
// position; rows are taken by nearest position. Near the edges the window is
// kept inside the source.
template <typename T>
class gslResampler : public Resampler<T> {
public:
    explicit gslResampler(uint32_t method);
    ~gslResampler() override;
    using Resampler<T>::resample;
    ErrorValue resample(matrix<T>& destination, const matrix<T>& source) override;

    uint32_t windowSize() const { return windowSize_; }
    const gsl_interp_type* interpolationType() const { return type_; }

private:
    ErrorValue resampleLinear(matrix<T>& destination, const matrix<T>& source);
    ErrorValue resampleWindow(matrix<T>& destination, const matrix<T>& source);
    // The GSL interpolation of one window at x, clamped and cut to T.
    ErrorValue interpolate(const double* positions, const double* values, double x, T& out);

    uint32_t windowSize_;
    const gsl_interp_type* type_;
    gsl_interp* interpolation_ = nullptr;
    gsl_interp_accel* accelerator_ = nullptr;
};

}  // namespace Brovik
