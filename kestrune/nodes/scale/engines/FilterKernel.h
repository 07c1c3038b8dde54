#pragma once

#include <cstdint>
#include <memory>

// The integer polyphase kernels of a fixed-ratio downsampler: one kernel of
// mNumTabs coefficients per output phase, in units of 1/mOne (each kernel sums
// to mOne), and the input advance after an output of each phase. All
// coefficients lie in one contiguous store, phase 0 first.
class FilterKernel {
public:
    static constexpr int32_t kOne = 4096;

    FilterKernel() = default;
    FilterKernel(const FilterKernel&) = delete;
    FilterKernel& operator=(const FilterKernel&) = delete;
    FilterKernel(FilterKernel&&) = default;
    FilterKernel& operator=(FilterKernel&&) = default;

    // Designs every phase and the steps for X input samples to Y output samples.
    // Method 0 (windowed sinc) is the only one. False, with no kernels, when
    // taps, X or Y is below 1. A failing allocation throws std::bad_alloc after
    // the previous kernels were released.
    bool design(int32_t taps, int32_t x, int32_t y, int32_t sharpness, int32_t method);
    // Releases the previous arrays and provides zeroed ones for taps x phases.
    void allocate(int32_t taps, int32_t phases);
    // Drops every kernel; the set then has no taps and no phases.
    void release();

    static double lanczos(double x, double bandwidth, double a);
    // Half away from zero.
    static int32_t rnd(double value);
    // One phase: the window placed at `offset`, negative lobes scaled by the
    // sharpness, rounded to kOne and corrected towards its centroid.
    void designPhaseWindowed(int32_t* kernel, int32_t taps, double ratio, double offset,
                             int32_t sharpness) const;

    const int32_t* kernel(int32_t phase) const { return mKernels[phase]; }
    const int32_t* const* kernels() const { return mKernels.get(); }
    const int32_t* steps() const { return mSteps.get(); }
    bool empty() const { return mNumPhases < 1 || mNumTabs < 1; }
    // True when some phase's positive or negative coefficients add up to more
    // than 32767: a sum over 16-bit samples can then leave the 32-bit range.
    bool needsWideSums() const { return mNeedsWideSums; }

    int32_t mIterationLimit = 100;
    double mTolerance = 0.001;
    int32_t mNumTabs = 0;
    int32_t mCenter = 0;
    int32_t mNumPhases = 0;
    int32_t mOne = kOne;

private:
    std::unique_ptr<int32_t*[]> mKernels;
    std::unique_ptr<int32_t[]> mCoefficients;
    std::unique_ptr<int32_t[]> mSteps;
    bool mNeedsWideSums = false;
};
