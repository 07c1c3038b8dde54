/*
 * Plane resamplers behind the Resampler interface; resample(img) checks that the colour counts
 * match and runs the virtual per-plane resample on each colour. BicubicReduceBy2 halves a plane in
 * two separable four-tap passes through a transposed temporary. GenericResampler downsamples with
 * a kernel sampled into five-tap tables for rows and columns. gslResampler interpolates each
 * output sample from a short window of source samples through GSL. Scales come from the base
 * members horizontalScale_ and verticalScale_, and temporaries are allocated through
 * this->allocator().
 */
#include "SarthIP/Resampler.h"

#include <gsl/gsl_errno.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/BasicLoggerInternal.h"

namespace Brovik {

namespace {

// Sums of negative-lobed kernels leave 0..65535; they are clamped, then cut
// toward zero.
inline unsigned short clampSample(double value) {
    // The negated test also maps NaN to 0. Values in range are truncated, so 1.9 becomes 1.
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 65535.0) {
        return 65535;
    }
    return static_cast<unsigned short>(value);
}

// The scales must be positive numbers for positions to be computed from them.
ErrorValue checkScales(double horizontal, double vertical) {
    // Rejects zero, negative, NaN and infinite scales. Positions are computed as j / scale, so a
    // zero scale would divide by zero.
    if (!(horizontal > 0.0) || !(vertical > 0.0) || !std::isfinite(horizontal) ||
        !std::isfinite(vertical)) {
        return ErrorValue(ErrorCategory::Parameter, "invalid resampling scale (%f, %f)", horizontal,
                          vertical);
    }
    return ErrorValue();
}

// Rounds half away from zero, kept within [0, limit] so that the conversion
// is defined for any scale.
inline int64_t roundedIndex(double position, int64_t limit) {
    // Callers pass j / scale with a scale already checked positive, so the positions are
    // non-negative and only the upper limit is applied. std::round sends halves up here: 2.5
    // becomes 3.
    return static_cast<int64_t>(std::round(std::min(position, double(limit))));
}

// Pulls an index that a tap, or the nearest sample, places before the first or past the last
// sample back to that edge.
inline int64_t clampIndex(int64_t index, int64_t last) {
    return std::max<int64_t>(0, std::min(index, last));
}

void switchGslErrorHandlerOff() {
    // The GSL error handler is global. call_once makes the change happen once, even when
    // resamplers are built on several threads.
    static std::once_flag once;
    std::call_once(once, [] { gsl_set_error_handler_off(); });
}

}  // namespace

const char* resamplingMethodName(int32_t method) {
    static const char* const names[] = {
        "bilinear",  "nn",          "bicubic",       "hermite",          "triangle",
        "bell",      "cosine",      "quadratic",     "quadraticbspline", "bcsplineGR",
        "bsplineGR", "GSLbilinear", "GSLpolynomial", "GSLcspline",       "GSLakima"};
    // Maps a method number to its name by position in the table; numbers 0 to 14 are valid and
    // anything else gives "unknown".
    if (method < 0 || method >= static_cast<int32_t>(sizeof names / sizeof names[0])) {
        return "unknown";
    }
    return names[method];
}

// ---------------------------------------------------------------------------

template <typename T>
Resampler<T>::Resampler() : allocator_(new Oxel::Memory::StandardMemAllocator()) {}

template <typename T>
Resampler<T>::~Resampler() = default;

template <typename T>
void Resampler<T>::setAllocator(std::unique_ptr<Oxel::Memory::MemAllocator> allocator) {
    // A null argument leaves the current allocator in place, so the one made by the constructor is
    // replaced only by a real one.
    if (allocator) {
        allocator_ = std::move(allocator);
    }
}

template <typename T>
ErrorValue Resampler<T>::resample(img<T>& destination, const img<T>& source) {
    ErrorValue result;
    if (destination.colors() != source.colors()) {
        result = ErrorValue("src and dst image differ in number of colors.");
    } else {
        // Planes are processed in order. The first failure stops the loop, so later planes are
        // left as they were.
        for (int32_t c = 0; c < source.colors(); ++c) {
            result = resample(destination.planes()[c], source.planes()[c]);
            if (result.isError()) {
                result = result.addMessage("Resampling color %d failed", c);
                break;
            }
        }
    }
    if (result.isError()) {
        // Context is added on the way out, so the logged message names the failing colour and the
        // overall failure.
        result = result.addMessage("Failed to resample images.");
        logError("%s", result.getMsg().c_str());
    }
    return result;
}

// ---------------------------------------------------------------------------

template <typename T>
ErrorValue BicubicResampler<T>::resample(matrix<T>&, const matrix<T>&) {
    if (this->horizontalScale_ >= 1.0) {
        return ErrorValue("upsampling not yet implemented");
    }
    ErrorValue result("not yet implemented");
    result = result.addMessage("Failed to downsample image using bi-cubic interpolation");
    logError("%s", result.getMsg().c_str());
    return result;
}

template <typename T>
ErrorValue BicubicReduceBy2<T>::resample(matrix<T>& destination, const matrix<T>& source) {
    // Only the horizontal scale is tested, and only for exactly 0.5.
    if (this->horizontalScale_ != 0.5) {
        return ErrorValue("scale must be 0.5");
    }
    logDebug("BicubicReduceBy2<T>::reduceBy2()");
    // Kernel values at ±0.5 and ±1.5 are the weights of the four source samples around each
    // output. With B = 0.5 and C = 0 they are 1/96, 47/96, 47/96 and 1/96, which sum to 1.
    const BCSpline spline(this->B, this->C);
    const double f0 = spline.evaluate(-1.5);
    const double f1 = spline.evaluate(-0.5);
    const double f2 = spline.evaluate(0.5);
    const double f3 = spline.evaluate(1.5);
    const double sum = f0 + f1 + f2 + f3;
    logDebug("reduceBy2: BC = (%f,%f) -> filter %f %f %f %f  sum %f", this->B, this->C, f0, f1, f2,
             f3, sum);
    // A sum of 1 gives 65535. Comparing the low 16 bits also rejects a sum that goes past it.
    // Example: a sum of 1.00001 gives 65536, whose low bits are 0, so the call fails before any
    // pixel is touched.
    const int32_t maxResult = static_cast<int32_t>(sum * 65535.0 + 0.5);
    if ((maxResult & 0xFFFF) != 65535) {
        return ErrorValue(
            "reduceBy2: filter normalization incorrect or overflow: filter = (%3.8f %3.8f %3.8f "
            "%3.8f) sum = %3.8f  maxres = %d != %d)",
            f0, f1, f2, f3, sum, maxResult, 65535);
    }
    try {
        const int32_t sourceRows = source.rows();
        const int32_t sourceCols = source.cols();
        const int32_t destinationRows = destination.rows();
        const int32_t destinationCols = destination.cols();
        // The first pass writes each output column as a row of this temporary, so the second pass
        // reads each column contiguously.
        matrix<T> transposed(destinationCols, sourceRows, ImgAlignment(64, 16, 0, 8, 1),
                             this->allocator());
        // Output k takes the source samples 2k - 1 .. 2k + 2; those beyond the
        // source are taken at its edge, so that the border is filtered too.
        const auto taps = [](int32_t k, int32_t size, int32_t(&at)[4]) {
            for (int32_t t = 0; t < 4; ++t) {
                // Example with size 7: k = 0 gives -1, 0, 1, 2, taken as 0, 0, 1, 2; k = 3 gives
                // 5, 6, 7, 8, taken as 5, 6, 6, 6.
                at[t] = std::max(0, std::min(2 * k - 1 + t, size - 1));
            }
        };
        for (int32_t r = 0; r < sourceRows; ++r) {
            const T* in = source.row(r);
            for (int32_t k = 0; k < destinationCols; ++k) {
                int32_t at[4];
                taps(k, sourceCols, at);
                // Horizontal pass over every source row. Each result is clamped to 16 bits before
                // the vertical pass reads it.
                transposed(k, r) =
                    clampSample(in[at[0]] * f0 + in[at[1]] * f1 + in[at[2]] * f2 + in[at[3]] * f3);
            }
        }
        for (int32_t k = 0; k < destinationCols; ++k) {
            const T* in = transposed.row(k);
            for (int32_t m = 0; m < destinationRows; ++m) {
                int32_t at[4];
                taps(m, sourceRows, at);
                // Both passes loop over the destination's own size. The tap clamping keeps every
                // read inside the source whatever that size is.
                destination(m, k) =
                    clampSample(in[at[0]] * f0 + in[at[1]] * f1 + in[at[2]] * f2 + in[at[3]] * f3);
            }
        }
    } catch (const ErrorValue& failure) {
        // An ErrorValue thrown inside the passes is returned with context. The destination may
        // already be partly written.
        ErrorValue result = failure;
        result = result.addMessage("Failed to reduce image size by 2 using bi-cubic interpolation");
        logError("%s", result.getMsg().c_str());
        return result;
    }
    return ErrorValue();
}

// ---------------------------------------------------------------------------

template <typename T>
GenericResampler<T>::GenericResampler(uint32_t method) : method_(method) {
    // method_ is kept for the error in resample. A method without a case leaves kernel_ empty, and
    // resample then refuses to run. Bicubic and BSPLINE_GR share the B = 0.5, C = 0 spline.
    switch (method) {
        case RESAMPLE_BICUBIC:
        case RESAMPLE_BSPLINE_GR:
            kernel_.reset(new BSpline());
            break;
        case RESAMPLE_HERMITE:
            kernel_.reset(new HermiteFilter());
            break;
        case RESAMPLE_TRIANGLE:
            kernel_.reset(new TriangleFilter());
            break;
        case RESAMPLE_BELL:
            kernel_.reset(new BellFilter());
            break;
        case RESAMPLE_COSINE:
            kernel_.reset(new CosineFilter());
            break;
        case RESAMPLE_QUADRATIC:
            kernel_.reset(new QuadraticFilter());
            break;
        case RESAMPLE_QUADRATIC_BSPLINE:
            kernel_.reset(new QuadraticBSplineFilter());
            break;
        case RESAMPLE_BCSPLINE_GR:
            kernel_.reset(new BCSpline(0.25, 0.25));
            break;
        default:
            logError("unsupported method (%d) for generic resampler!", static_cast<int>(method));
            break;
    }
    logDebug("created %s interpolation filter ...",
             resamplingMethodName(static_cast<int32_t>(method)));
}

namespace {

// The taps around the nearest source sample of one destination row or
// column, with the kernel at each tap's distance from the exact position. The
// exact position lies up to half a sample from the nearest one, so a kernel of
// support 2 reaches two samples on either side: five taps hold all of it.
struct Taps {
    int64_t nearest;
    double weight[5];  // for nearest - 2 .. nearest + 2
};

// One entry for each destination index j, at source position j / scale. Example: scale 0.5 and j =
// 3 give position 6, nearest 6 and d = 0, so the weights are k(2), k(1), k(0), k(-1), k(-2). For a
// kernel of support 2 the two outer taps are then 0.
std::vector<Taps> tapTable(int32_t count, double scale, int64_t sourceSize,
                           const InterpolationFunction& kernel) {
    // A negative count gives an empty table.
    std::vector<Taps> taps(static_cast<size_t>(std::max(count, 0)));
    for (int32_t j = 0; j < count; ++j) {
        const double position = double(j) / scale;
        Taps& t = taps[static_cast<size_t>(j)];
        // The limit lets nearest reach sourceSize + 1 for far positions. Both passes treat such
        // indices as border samples and read the clamped edge.
        t.nearest = roundedIndex(position, sourceSize + 1);
        const double d = position - double(t.nearest);
        // Distances as (d + 1) - (tap - 1), so that the four inner taps keep
        // exactly the weights they have always had.
        for (int tap = 0; tap < 5; ++tap) {
            t.weight[tap] = kernel.evaluate(d + 1.0 - double(tap - 1));
        }
    }
    return taps;
}

}  // namespace

template <typename T>
ErrorValue GenericResampler<T>::resample(matrix<T>& destination, const matrix<T>& source) {
    const double hs = this->horizontalScale_;
    const double vs = this->verticalScale_;
    // Downsampling only: a scale above 1 in either direction returns before any allocation.
    if (hs > 1.0 && vs > 1.0) {
        return ErrorValue("not yet implemented.");
    }
    if (hs > 1.0 || vs > 1.0) {
        return ErrorValue().setError(
            "Please do not mix down- and up-sampling for width and height...");
    }
    ErrorValue scales = checkScales(hs, vs);
    if (scales.isError()) {
        return scales;
    }
    if (!kernel_) {
        return ErrorValue(ErrorCategory::Parameter,
                          "unsupported method (%d) for generic resampler!",
                          static_cast<int>(method_));
    }
    if (source.rows() < 1 || source.cols() < 1) {
        return ErrorValue(ErrorCategory::Data, "generic down-sampling of an empty source");
    }
    const int32_t rows = destination.rows();
    const int32_t cols = destination.cols();
    const int64_t sourceRows = source.rows();
    const int64_t sourceCols = source.cols();
    logDebug("generic down-sampling from [(%d x %d) --> (%d x %d)] scale = (%3.8f,%3.8f) ",
             source.rows(), source.cols(), rows, cols, hs, vs);
    try {
        // Built once per call and shared by all rows (column taps) or all columns (row taps).
        const std::vector<Taps> columnTaps = tapTable(cols, hs, sourceCols, *kernel_);
        const std::vector<Taps> rowTaps = tapTable(rows, vs, sourceRows, *kernel_);
        // A double buffer at destination size. Row i holds the column-filtered samples of row i's
        // nearest source row, before any clamping to 16 bits.
        matrix<double> horizontal(rows, cols, ImgAlignment(), this->allocator());
        for (int32_t i = 0; i < rows; ++i) {
            const Taps& ty = rowTaps[static_cast<size_t>(i)];
            const int64_t yi = ty.nearest;
            const T* in = source.row(static_cast<int32_t>(clampIndex(yi, sourceRows - 1)));
            double* out = horizontal.row(i);
            // If the nearest row is 0 or lies past the source, the whole row takes unfiltered
            // nearest samples, read from the clamped row.
            const bool borderRow = yi < 1 || yi >= sourceRows;
            for (int32_t j = 0; j < cols; ++j) {
                const Taps& tx = columnTaps[static_cast<size_t>(j)];
                const int64_t xi = tx.nearest;
                // xi + 2 must be a valid column, so xi from sourceCols - 2 up is copied. Example:
                // with 10 columns, xi = 7 is filtered and reads up to column 9, while xi = 8 is
                // copied.
                if (borderRow || xi < 1 || xi >= sourceCols - 2) {
                    out[j] = in[clampIndex(xi, sourceCols - 1)];
                } else {
                    // The farthest tap on the left is the first sample at xi = 1.
                    const T* s = in + (xi - 1);
                    const T left = xi > 1 ? s[-1] : s[0];
                    out[j] = left * tx.weight[0] + s[0] * tx.weight[1] + s[1] * tx.weight[2] +
                             s[2] * tx.weight[3] + s[3] * tx.weight[4];
                }
            }
        }
        for (int32_t i = 0; i < rows; ++i) {
            const Taps& ty = rowTaps[static_cast<size_t>(i)];
            const int64_t yi = ty.nearest;
            // The vertical taps need rows yi - 1 .. yi + 2, so this border is wider than the one
            // the horizontal pass used. Such rows take nearest samples for every column.
            const bool borderRow = yi < 1 || yi >= sourceRows - 2;
            const T* nearestRow = source.row(static_cast<int32_t>(clampIndex(yi, sourceRows - 1)));
            const double* h = horizontal.row(i);
            T* out = destination.row(i);
            if (borderRow) {
                for (int32_t j = 0; j < cols; ++j) {
                    out[j] = nearestRow[clampIndex(columnTaps[static_cast<size_t>(j)].nearest,
                                                   sourceCols - 1)];
                }
                continue;
            }
            const T* rl = source.row(static_cast<int32_t>(yi > 1 ? yi - 2 : 0));
            const T* r0 = source.row(static_cast<int32_t>(yi - 1));
            const T* r1 = source.row(static_cast<int32_t>(yi));
            const T* r2 = source.row(static_cast<int32_t>(yi + 1));
            const T* r3 = source.row(static_cast<int32_t>(yi + 2));
            for (int32_t j = 0; j < cols; ++j) {
                const int64_t xi = columnTaps[static_cast<size_t>(j)].nearest;
                // Only xi below 1 or past the source falls back here. The horizontal-pass border
                // columns, such as sourceCols - 2, are still filtered vertically.
                if (xi < 1 || xi >= sourceCols) {
                    out[j] = nearestRow[clampIndex(xi, sourceCols - 1)];
                    continue;
                }
                // Filters the five rows at the single column xi only. This is separate from the
                // horizontal result, not applied on top of it.
                const double v = rl[xi] * ty.weight[0] + r0[xi] * ty.weight[1] +
                                 r1[xi] * ty.weight[2] + r2[xi] * ty.weight[3] +
                                 r3[xi] * ty.weight[4];
                // The output is the mean of the vertical-only and horizontal-only values, plus
                // 0.25, truncated. Example: v = 100 and h = 101 give 201.5 * 0.5 = 100.75, which
                // is stored as 100.
                out[j] = clampSample((v + h[j] + 0.5) * 0.5);
            }
        }
    } catch (const ErrorValue& failure) {
        ErrorValue result = failure;
        result = result.addMessage("Failed to downsample image");
        logError("%s", result.getMsg().c_str());
        return result;
    } catch (...) {
        logError("unknown exception caught in downsampling !!!");
        return ErrorValue("unknown exception caught in downsampling !!!");
    }
    return ErrorValue();
}

// ---------------------------------------------------------------------------

template <typename T>
gslResampler<T>::gslResampler(uint32_t method) {
    // Done before any allocation, so GSL failures come back as status codes instead of going to
    // GSL's default handler.
    switchGslErrorHandlerOff();
    // windowSize_ is the number of points handed to GSL for each sample. Unknown methods fall back
    // to linear with a warning.
    switch (method) {
        case RESAMPLE_GSL_BILINEAR:
            type_ = gsl_interp_linear;
            windowSize_ = 2;
            break;
        case RESAMPLE_GSL_POLYNOMIAL:
            type_ = gsl_interp_polynomial;
            windowSize_ = 3;
            break;
        case RESAMPLE_GSL_CSPLINE:
            type_ = gsl_interp_cspline;
            windowSize_ = 3;
            break;
        case RESAMPLE_GSL_AKIMA:
            type_ = gsl_interp_akima;
            windowSize_ = 5;
            break;
        default:
            logWarning("unsupported gsl interpolation \"%s\". Setting bilinear",
                       resamplingMethodName(static_cast<int32_t>(method)));
            type_ = gsl_interp_linear;
            windowSize_ = 2;
            break;
    }
    // If the window is too small for the type, nothing is allocated. resample repeats the check
    // and returns an error.
    if (windowSize_ < gsl_interp_type_min_size(type_)) {
        logError("gsl %s interpolation needs at least %d samples (%d provided)", type_->name,
                 static_cast<int>(gsl_interp_type_min_size(type_)), static_cast<int>(windowSize_));
        return;
    }
    // One interpolation object and one accelerator are reused for every sample, so one instance
    // cannot serve two resample calls at the same time.
    interpolation_ = gsl_interp_alloc(type_, windowSize_);
    accelerator_ = gsl_interp_accel_alloc();
}

template <typename T>
gslResampler<T>::~gslResampler() {
    if (accelerator_ != nullptr) {
        gsl_interp_accel_free(accelerator_);
    }
    if (interpolation_ != nullptr) {
        gsl_interp_free(interpolation_);
    }
}

template <typename T>
ErrorValue gslResampler<T>::interpolate(const double* positions, const double* values, double x,
                                        T& out) {
    // Initialised again for every sample, because each window brings new points. The accelerator
    // caches the interval of the last lookup.
    int status = gsl_interp_init(interpolation_, positions, values, windowSize_);
    double value = 0.0;
    if (status == GSL_SUCCESS) {
        status = gsl_interp_eval_e(interpolation_, positions, values, x, accelerator_, &value);
    }
    if (status != GSL_SUCCESS) {
        return ErrorValue(ErrorCategory::Math, "gsl %s interpolation at %f failed: %s", type_->name,
                          x, gsl_strerror(status));
    }
    // Clamped to 0..65535 and truncated, as in the other resamplers.
    out = clampSample(value);
    return ErrorValue();
}

template <typename T>
ErrorValue gslResampler<T>::resample(matrix<T>& destination, const matrix<T>& source) {
    if (windowSize_ < gsl_interp_type_min_size(type_)) {
        return ErrorValue("gsl %s interpolation needs at least %d samples (%d provided)",
                          type_->name, static_cast<int>(gsl_interp_type_min_size(type_)),
                          static_cast<int>(windowSize_));
    }
    if (interpolation_ == nullptr || accelerator_ == nullptr) {
        return ErrorValue(ErrorCategory::System, "gsl %s interpolation could not be allocated",
                          type_->name);
    }
    ErrorValue scales = checkScales(this->horizontalScale_, this->verticalScale_);
    if (scales.isError()) {
        return scales;
    }
    // Windows span windowSize samples (the linear one two samples apart).
    const int64_t span = windowSize_ == 2 ? 2 : int64_t(windowSize_) - 1;
    // At least span + 1 columns are required: 3 for linear, polynomial and cspline, and 5 for
    // Akima. A single source row is enough, because rows are never interpolated.
    if (source.rows() < 1 || source.cols() <= span) {
        return ErrorValue(ErrorCategory::Data,
                          "gsl %s interpolation needs a source of at least %ld columns",
                          type_->name, long(span + 1));
    }
    return windowSize_ == 2 ? resampleLinear(destination, source)
                            : resampleWindow(destination, source);
}

template <typename T>
ErrorValue gslResampler<T>::resampleLinear(matrix<T>& destination, const matrix<T>& source) {
    const double hs = this->horizontalScale_;
    const double vs = this->verticalScale_;
    const int32_t rows = destination.rows();
    const int32_t cols = destination.cols();
    const int64_t lastRow = source.rows() - 1;
    const int64_t lastCol = source.cols() - 1;
    // Positions the destination asks for beyond the source read its edge.
    auto nearestColumn = [&](int32_t j) {
        // Example: hs = 0.5 and j = 3 give 6, limited to lastCol and then clamped to 0..lastCol.
        return clampIndex(roundedIndex(j / hs, lastCol), lastCol);
    };
    auto borderRow = [&](int32_t i, const T* in) {
        T* out = destination.row(i);
        for (int32_t j = 0; j < cols; ++j) {
            out[j] = in[nearestColumn(j)];
        }
    };
    // The first and last destination rows, and the first and last column of each row, copy nearest
    // samples. Only interior samples go through GSL.
    if (rows > 0) {
        borderRow(0, source.row(0));
    }
    for (int32_t i = 1; i + 1 < rows; ++i) {
        // Adds 0.5 and truncates, which rounds the non-negative row position half up. Rows are
        // taken from the nearest source row, not interpolated.
        const int64_t sourceRow = std::min<int64_t>(static_cast<int64_t>(i / vs + 0.5), lastRow);
        const T* in = source.row(static_cast<int32_t>(sourceRow));
        T* out = destination.row(i);
        if (cols > 0) {
            out[0] = in[0];
        }
        if (cols > 1) {
            out[cols - 1] = in[nearestColumn(cols - 1)];
        }
        for (int32_t j = 1; j + 1 < cols; ++j) {
            const double x = std::min(j / hs, double(lastCol));
            const int64_t k = static_cast<int64_t>(x + 0.5);
            // Two points two columns apart around k, with lastCol - 2 as the highest start.
            // Example: x = 5.3 gives k = 5 and points 4 and 6, so GSL interpolates between in[4]
            // and in[6].
            const int64_t first = clampIndex(k - 1, lastCol - 2);
            const double positions[2] = {double(first), double(first + 2)};
            const double values[2] = {double(in[first]), double(in[first + 2])};
            ErrorValue result = interpolate(positions, values, x, out[j]);
            if (result.isError()) {
                return result;
            }
        }
    }
    if (rows > 1) {
        // Runs only with at least two rows, so a one-row destination keeps the copy made for row
        // 0.
        const int64_t sourceRow = clampIndex(roundedIndex((rows - 1) / vs, lastRow), lastRow);
        borderRow(rows - 1, source.row(static_cast<int32_t>(sourceRow)));
    }
    return ErrorValue();
}

template <typename T>
ErrorValue gslResampler<T>::resampleWindow(matrix<T>& destination, const matrix<T>& source) {
    const double hs = this->horizontalScale_;
    const double vs = this->verticalScale_;
    // The window starts half its size before k: window 3 starts at k - 1, window 5 at k - 2.
    // Example: lastCol 9, window 5, x = 9 gives first = clampIndex(7, 5) = 5, so the points are
    // 5..9 and all of them lie inside the row.
    const int64_t half = int64_t(windowSize_) / 2;
    const int64_t span = int64_t(windowSize_) - 1;
    const int64_t lastRow = source.rows() - 1;
    const int64_t lastCol = source.cols() - 1;
    double positions[5];
    double values[5];
    // Every row and column, the outer ones too: their windows are kept inside
    // the source as the others' are.
    for (int32_t i = 0; i < destination.rows(); ++i) {
        // Nearest source row, as in resampleLinear. Only the columns are interpolated.
        const int64_t sourceRow = std::min<int64_t>(static_cast<int64_t>(i / vs + 0.5), lastRow);
        const T* in = source.row(static_cast<int32_t>(sourceRow));
        T* out = destination.row(i);
        for (int32_t j = 0; j < destination.cols(); ++j) {
            const double x = std::min(j / hs, double(lastCol));
            const int64_t k = static_cast<int64_t>(x + 0.5);
            const int64_t first = clampIndex(k - half, lastCol - span);
            for (int64_t n = 0; n <= span; ++n) {
                positions[n] = double(first + n);
                values[n] = double(in[first + n]);
            }
            ErrorValue result = interpolate(positions, values, x, out[j]);
            if (result.isError()) {
                return result;
            }
        }
    }
    return ErrorValue();
}

template class Resampler<unsigned short>;
template class BicubicResampler<unsigned short>;
template class BicubicReduceBy2<unsigned short>;
template class GenericResampler<unsigned short>;
template class gslResampler<unsigned short>;

}  // namespace Brovik
