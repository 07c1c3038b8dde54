#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SarthIP/matrix.h"
#include "core/ErrorValue.h"

class FilterKernel;

// A separable polyphase resampling along one axis: every mInStep input samples
// become mOutStep output samples. Output x has phase x mod mNumPhases and the
// centre (x * mInStep + mCoordOffset) / mOutStep; its value is the sum over t
// of mFilters[phase][t] * input[centre - pivot(phase) + t], positions outside
// the input taken at the nearest end.
class MultiphaseFilterSet {
public:
    // What a set may hold before it is applied: sizes from a file stay small
    // enough that no product or position leaves 64 bits.
    static constexpr int32_t kMaxTabs = 64;
    static constexpr int32_t kMaxPhases = 1024;
    static constexpr int32_t kMaxStep = 1024;

    MultiphaseFilterSet();
    virtual ~MultiphaseFilterSet();

    // Every count, pivot and offset 0, no kernels, no pivots, no steps.
    void reset();
    // Success when the set can be applied.
    ErrorValue validate() const;
    // Fills what the text holds; the caller resets the set first.
    ErrorValue readFromXml(const std::string& xml);
    // The texts of the set's elements by name; an empty map without a
    // "multiphasefilterset" element below the first element.
    ErrorValue readXmlElements(const std::string& xml,
                               std::map<std::string, std::string>& elements) const;
    // Throws ErrorValue for a set with per-phase pivots.
    int32_t getPivot() const;
    // The kernels of a fixed-ratio downsampler, X input to Y output samples;
    // without a kernel the set is emptied.
    ErrorValue setFromKernel(int32_t x, int32_t y, const FilterKernel* kernel);
    // A 3:2 set: phase 0 the taps, phase 1 the taps reversed, each divided by scale.
    ErrorValue setFrom3to2Kernel(int32_t taps, const int32_t* coefficients, int32_t scale);

    // outStep * length / inStep for a valid set.
    int64_t outputLength(int64_t length) const { return mOutStep * length / mInStep; }

    int32_t mNumTabs = 0;
    int32_t mNumPhases = 0;
    int32_t mInStep = 0;
    int32_t mOutStep = 0;
    Brovik::matrix<double> mFilters;
    bool mHasConstantPivot = false;
    int32_t mPivot = 0;
    std::vector<int32_t> mPivots;
    std::vector<int32_t> mSteps;
    int32_t mCoordOffset = 0;

private:
    void allocateFilters(int32_t phases, int32_t taps);
    void setConstantPivot(int32_t pivot);
};
