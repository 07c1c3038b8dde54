#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"
#include "framework/PlanesParallelProcessor.h"
#include "nodes/scale/engines/DownsamplePasses.h"

// Reduces a three-plane image to two thirds of its width and height (rounded
// down to even) with one of six nine-tap kernels chosen by sharpness; each
// kernel sums to 512. At most three threads, one a plane.
template <typename T>
class DownScale3to2 {
public:
    static constexpr int32_t kTaps = 9;

    class ParallelProcessor : public PlanesParallelProcessor {
    public:
        explicit ParallelProcessor(DownScale3to2* owner) : mOwner(owner) {}
        ErrorValue processPlane(int32_t plane) override;
        void prepare(const Brovik::img<T>* input, Brovik::img<T>* output,
                     Brovik::img<T>* intermediate, const int32_t* kernel);

    private:
        [[maybe_unused]] DownScale3to2* mOwner;
        const Brovik::img<T>* mInput = nullptr;
        Brovik::img<T>* mOutput = nullptr;
        Brovik::img<T>* mIntermediate = nullptr;
        const int32_t* mKernel = nullptr;
        // Room for the row filters, one per plane.
        std::vector<RowFilterScratch> mScratch;
    };

    explicit DownScale3to2(const Oxel::Memory::MemAllocator& allocator);
    DownScale3to2(const DownScale3to2&) = delete;
    DownScale3to2& operator=(const DownScale3to2&) = delete;

    ErrorValue run(const Brovik::img<T>& input, Brovik::img<T>& output, int32_t sharpness);
    // Always succeeds with nine taps.
    static ErrorValue kernelForSharpness(int32_t sharpness, int32_t& taps, const int32_t*& kernel);
    ErrorValue setNumThreads(int32_t threads);
    ErrorValue setThreadingModel(const std::string& model);
    ErrorValue setThreadGroupId(const std::string& group);
    // Raises failures as ErrorValue.
    void processPlanes(const Brovik::img<T>& input, Brovik::img<T>& output,
                       Brovik::img<T>& intermediate, const int32_t* kernel);

    int32_t getNumThreads() const { return mNumThreads; }
    const std::string& getThreadingModel() const { return mThreadingModel; }
    int32_t outputWidth() const { return mOutputWidth; }
    int32_t outputHeight() const { return mOutputHeight; }

private:
    ErrorValue applyThreading();

    std::unique_ptr<Oxel::Memory::MemAllocator> mAllocator;
    int32_t mInputWidth = 0;
    int32_t mInputHeight = 0;
    int32_t mOutputWidth = 0;
    int32_t mOutputHeight = 0;
    int32_t mNumThreads = 1;
    ParallelProcessor mProcessor;
    std::string mThreadingModel = "default";
    std::string mThreadGroupId = "default";
    // Kept between frames: a frame of unchanged size allocates nothing.
    Brovik::img<T> mIntermediate;
};

extern template class DownScale3to2<unsigned short>;
