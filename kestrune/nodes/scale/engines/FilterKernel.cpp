/*
 * Builds the integer polyphase kernels of a fixed-ratio downsampler. design() first fills each
 * phase's input step, then looks up a process-wide store of recent designs keyed by every input
 * that changes the coefficients. On a miss it shapes each phase with designPhaseWindowed around a
 * Lanczos window and records whether a sum could overflow 32 bits. It keeps the result when it is
 * small enough. allocate() lays all phases out in one contiguous store and points each kernel
 * pointer into it, so the cached copy and memcpy work on that single block.
 */
#include "nodes/scale/engines/FilterKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// What a design depends on.
struct DesignKey {
    int32_t taps;
    int32_t x;
    int32_t y;
    int32_t sharpness;
    // The iteration limit and tolerance belong in the key because they change the coefficients
    // designPhaseWindowed produces for the same shape.
    int32_t iterationLimit;
    double tolerance;

    bool operator==(const DesignKey& other) const {
        return taps == other.taps && x == other.x && y == other.y && sharpness == other.sharpness &&
               iterationLimit == other.iterationLimit && tolerance == other.tolerance;
    }
};

// The coefficients hold every phase, phase 0 first, copied straight from the kernel's contiguous
// store.
struct Design {
    DesignKey key;
    std::vector<int32_t> coefficients;
    bool needsWideSums;
};

// The last designs of the process: every node of a type starts with the same
// one, and each costs some thousands of sines. Only small designs are kept.
class RecentDesigns {
public:
    // When full, keep drops the oldest entry. find does not reorder, so entries leave in insertion
    // order, not by last use.
    static constexpr size_t kKept = 8;
    static constexpr size_t kLargestKept = 1 << 16;

    bool find(const DesignKey& key, Design& out) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const Design& design : designs_) {
            if (design.key == key) {
                // Copying out under the lock keeps the caller's coefficients valid even if another
                // thread's keep evicts this entry right after.
                out = design;
                return true;
            }
        }
        return false;
    }

    // The caller keeps only designs of at most kLargestKept coefficients.
    void keep(Design design) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (designs_.size() == kKept) {
            designs_.pop_front();
        }
        designs_.push_back(std::move(design));
    }

private:
    std::mutex mutex_;
    std::deque<Design> designs_;
};

// A function-local static is built once on first use; C++11 makes that initialization thread-safe.
RecentDesigns& recentDesigns() {
    static RecentDesigns designs;
    return designs;
}

// Normalized sinc; at 0 it returns its limit 1 instead of dividing zero by zero.
double sinc(double u) {
    if (u == 0.0) {
        return 1.0;
    }
    return std::sin(kPi * u) / (kPi * u);
}

}  // namespace

void FilterKernel::release() {
    mKernels.reset();
    mCoefficients.reset();
    mSteps.reset();
    mNumTabs = 0;
    mCenter = 0;
    mNumPhases = 0;
    mNeedsWideSums = false;
}

void FilterKernel::allocate(int32_t taps, int32_t phases) {
    release();
    // Negative counts clamp to 0 so the size products cannot wrap into huge allocations.
    const size_t phaseCount = static_cast<size_t>(std::max(phases, 0));
    const size_t coefficientCount = phaseCount * static_cast<size_t>(std::max(taps, 0));
    auto kernels = std::make_unique<int32_t*[]>(phaseCount);
    auto coefficients = std::make_unique<int32_t[]>(coefficientCount);
    auto steps = std::make_unique<int32_t[]>(phaseCount);
    for (size_t p = 0; p < phaseCount; ++p) {
        // Phase p starts p*taps coefficients in; with 7 taps, phase 2 starts at index 14.
        kernels[p] = coefficients.get() + p * static_cast<size_t>(taps);
    }
    mKernels = std::move(kernels);
    mCoefficients = std::move(coefficients);
    mSteps = std::move(steps);
    mNumTabs = taps;
    // With 7 taps the centre is 3, with 8 taps it is 4.
    mCenter = taps / 2;
    mNumPhases = phases;
}

double FilterKernel::lanczos(double x, double bandwidth, double a) {
    const double t = std::fabs(x * bandwidth);
    // Written as !(t < a) so that both |t| >= a and a NaN give 0.
    if (!(t < a)) {
        return 0.0;
    }
    return sinc(t) * sinc(t / a);
}

int32_t FilterKernel::rnd(double value) {
    // For example 2.5 gives 3, -2.5 gives -3 and 1.4 gives 1.
    return static_cast<int32_t>(value >= 0.0 ? std::floor(value + 0.5) : std::ceil(value - 0.5));
}

void FilterKernel::designPhaseWindowed(int32_t* c, int32_t taps, double ratio, double offset,
                                       int32_t sharpness) const {
    double b = ratio;
    int32_t s = sharpness;
    // Ratios near 1 narrow the band and raise the sharpness used for negative lobes.
    if (ratio > 0.9) {
        b = ratio * 0.7;
        s = sharpness + 100;
    } else if (ratio > 0.7) {
        b = ratio * 0.6;
        s = sharpness + 50;
    }
    // For example, ratio 0.5 leaves b at 0.5, and the scaling gives 0.625.
    b = b * 5.0 * 0.25;
    // Sharpness 100 keeps negative lobes as they are, and 50 halves them. The floor of 1 keeps g
    // above zero.
    const double g = std::max(s, 1) / 100.0;
    const double a = taps * 0.5;

    double o = offset;
    int32_t remaining = mIterationLimit;
    for (;;) {
        for (int32_t i = 0; i < taps; ++i) {
            double w = kOne * lanczos((i - mCenter) - o, b, a);
            if (w < 0) {
                w = w * g;
            }
            c[i] = rnd(w);
        }
        int64_t sum = 0;
        for (int32_t i = 0; i < taps; ++i) {
            sum += c[i];
        }
        // A zero sum zeroes every coefficient, and the correction below then puts all of kOne on
        // the centre tap.
        const double f = sum == 0 ? 0.0 : static_cast<double>(kOne) / static_cast<double>(sum);
        for (int32_t i = 0; i < taps; ++i) {
            c[i] = rnd(c[i] * f);
        }
        sum = 0;
        for (int32_t i = 0; i < taps; ++i) {
            sum += c[i];
        }
        // The rounding residue goes to the centre tap, so each kernel sums to exactly kOne.
        c[mCenter] += static_cast<int32_t>(kOne - sum);

        double moment = 0.0;
        sum = 0;
        for (int32_t i = 0; i < taps; ++i) {
            moment += static_cast<double>(i * c[i]);
            sum += c[i];
        }
        // e is how far the centroid lies from centre plus target offset. The window position o
        // then moves a tenth of that the other way.
        const double e = moment / static_cast<double>(sum) - mCenter - offset;
        o = o - 0.1 * e;
        // The loop stops once the error is within tolerance or after mIterationLimit corrections.
        // The last kernel written into c is kept.
        if (!(std::fabs(e) > mTolerance) || remaining <= 0) {
            return;
        }
        --remaining;
    }
}

bool FilterKernel::design(int32_t taps, int32_t x, int32_t y, int32_t sharpness, int32_t method) {
    (void)method;
    if (taps < 1 || x < 1 || y < 1) {
        release();
        return false;
    }
    allocate(taps, y);
    for (int32_t p = 0; p < y; ++p) {
        // For x=3, y=2 the steps are 1 and 2, and they always add up to x.
        mSteps[p] = ((p + 1) * x) / y - (p * x) / y;
    }
    const size_t count = static_cast<size_t>(taps) * static_cast<size_t>(y);
    // method is ignored and not part of the key.
    const DesignKey key{taps, x, y, sharpness, mIterationLimit, mTolerance};
    Design known;
    if (recentDesigns().find(key, known)) {
        // The key includes taps and y, so the stored vector has exactly count values.
        std::memcpy(mCoefficients.get(), known.coefficients.data(), count * sizeof(int32_t));
        mNeedsWideSums = known.needsWideSums;
        return true;
    }
    const double ratio = static_cast<double>(y) / static_cast<double>(x);
    int64_t widest = 0;
    for (int32_t p = 0; p < y; ++p) {
        const int32_t base = (p * x) / y;
        // For x=3, y=2: phase 0 has base 0 and offset 0.25; phase 1 has base 1 and offset 0.75.
        const double offset = (p + 0.5) * x / y - 0.5 - base;
        int32_t* c = mKernels[p];
        designPhaseWindowed(c, taps, ratio, offset, sharpness);
        int64_t positive = 0;
        int64_t negative = 0;
        for (int32_t i = 0; i < taps; ++i) {
            (c[i] > 0 ? positive : negative) += c[i];
        }
        // widest tracks the largest positive-sum or negative-sum magnitude over all phases.
        widest = std::max({widest, positive, -negative});
    }
    mNeedsWideSums = widest > 32767;
    if (count <= RecentDesigns::kLargestKept) {
        recentDesigns().keep(
            {key, std::vector<int32_t>(mCoefficients.get(), mCoefficients.get() + count),
             mNeedsWideSums});
    }
    return true;
}
