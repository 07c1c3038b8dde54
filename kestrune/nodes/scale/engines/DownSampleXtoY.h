#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"
#include "framework/PlanesParallelProcessor.h"
#include "framework/StripedParallelProcessor.h"
#include "nodes/scale/engines/DownsamplePasses.h"
#include "nodes/scale/engines/FilterKernel.h"

// Direction of a fixed-ratio downsampling run.
enum DownsampleDirection : int32_t {
    DOWNSAMPLE_BOTH = 0,
    DOWNSAMPLE_HORIZONTAL = 1,  // columns are reduced
    DOWNSAMPLE_VERTICAL = 2,    // rows are reduced
};

// A polyphase downsampler by a fixed ratio X:Y, seen by its owner without the
// ratio in its type.
template <typename T>
class DownSampleXtoYBase {
public:
    DownSampleXtoYBase() = default;
    DownSampleXtoYBase(const DownSampleXtoYBase&) = delete;
    DownSampleXtoYBase& operator=(const DownSampleXtoYBase&) = delete;
    virtual ~DownSampleXtoYBase() = default;

    // Sharpness is clamped to 10..500; the kernels are redesigned only when it
    // or the filter size changes. Filter sizes outside 1..kMaxFilterSize fail.
    virtual ErrorValue setSharpness(int32_t sharpness, int32_t filterSize) = 0;
    // Direction 0 both, 1 horizontal, 2 vertical; any other leaves the output
    // untouched. The output is resized with the allocator.
    virtual ErrorValue process(const Brovik::img<T>& input, Brovik::img<T>& output,
                               int32_t sharpness, int32_t sharpnessLimit, int32_t filterSize,
                               int32_t direction, const Oxel::Memory::MemAllocator* allocator) = 0;
    // Takes effect at the next redesign; negative means 100.
    virtual ErrorValue setIterations(int32_t iterations) = 0;
    virtual ErrorValue setNumThreads(int32_t threads) = 0;
    virtual ErrorValue setThreadingModel(const std::string& model) = 0;
    // "planes" or "stripes".
    virtual ErrorValue setThreadingStrategy(const std::string& strategy) = 0;
    virtual ErrorValue setThreadGroupId(const std::string& group) = 0;
    virtual const FilterKernel* getKernelSet() const { return &mKernelSet; }
    virtual int32_t getX() const = 0;
    virtual int32_t getY() const = 0;

    // Filter sizes the design accepts; the passes filter with 7 and 9.
    static constexpr int32_t kMaxFilterSize = 63;

protected:
    FilterKernel mKernelSet;
};

template <typename T, int32_t X, int32_t Y>
class DownSampleXtoY : public DownSampleXtoYBase<T> {
    static_assert(X >= Y && Y >= 1, "a downsampler reduces");

public:
    // What every worker copies before a run.
    struct RunSettings {
        int32_t x = X;
        int32_t y = Y;
        int32_t sharpness = 100;
        int32_t sharpnessLimit = 200;
        int32_t filterSize = 7;
        int32_t iterations = 100;
    };

    // Both passes of one plane, the rows a band at a time and its columns
    // right after.
    class ParallelProcessor : public PlanesParallelProcessor {
    public:
        explicit ParallelProcessor(DownSampleXtoY* owner) : mOwner(owner) {}
        ErrorValue processPlane(int32_t plane) override;
        void prepare(const Brovik::img<T>& input, Brovik::img<T>& output,
                     const RunSettings& settings);

    private:
        DownSampleXtoY* mOwner;
        std::vector<RowFilterScratch> mScratch;  // one per plane
        const Brovik::img<T>* mInput = nullptr;
        Brovik::img<T>* mOutput = nullptr;
        RunSettings mSettings;
    };

    // What a one-pass worker reads: set before each run.
    struct PassJob {
        explicit PassJob(DownSampleXtoY* owner) : owner(owner) {}
        void prepare(const Brovik::img<T>& in, Brovik::img<T>& out, const RunSettings& run) {
            input = &in;
            output = &out;
            settings = run;
        }
        // Room for the row filters of `parts` planes or stripes of a
        // horizontal pass over the prepared images, with the ring of both
        // passes when `ring` is set.
        void reserveRowScratch(int32_t parts, bool ring = false) {
            if (scratch.size() < static_cast<size_t>(std::max(parts, 0))) {
                scratch.resize(static_cast<size_t>(parts));
            }
            for (RowFilterScratch& room : scratch) {
                room.reserve(input->cols(), output->cols());
                if (ring) {
                    room.reserveRing(output->cols());
                }
            }
        }
        // The room of a part, or null.
        RowFilterScratch* scratchFor(int32_t part) {
            return part >= 0 && static_cast<size_t>(part) < scratch.size()
                       ? &scratch[static_cast<size_t>(part)]
                       : nullptr;
        }

        DownSampleXtoY* owner;
        const Brovik::img<T>* input = nullptr;
        Brovik::img<T>* output = nullptr;
        RunSettings settings;
        std::vector<RowFilterScratch> scratch;
    };

    class ParallelVerticalProcessor : public PlanesParallelProcessor {
    public:
        explicit ParallelVerticalProcessor(DownSampleXtoY* owner) : job(owner) {}
        ErrorValue processPlane(int32_t plane) override;

        PassJob job;
    };

    class ParallelHorizontalProcessor : public PlanesParallelProcessor {
    public:
        explicit ParallelHorizontalProcessor(DownSampleXtoY* owner) : job(owner) {}
        ErrorValue processPlane(int32_t plane) override;

        PassJob job;
    };

    // A stripe is a range of output rows of every plane: each reads whole
    // input rows.
    class StripedParallelVerticalProcessor : public StripedParallelProcessor {
    public:
        explicit StripedParallelVerticalProcessor(DownSampleXtoY* owner) : job(owner) {
            setStripesPerThread(kBalancedStripesPerThread);
        }
        ErrorValue processStripe(int32_t first, int32_t count) override;

        PassJob job;
    };

    // A stripe is a range of rows of every plane; each thread index has its
    // own room for the row filters.
    class StripedParallelHorizontalProcessor : public StripedParallelProcessor {
    public:
        explicit StripedParallelHorizontalProcessor(DownSampleXtoY* owner) : job(owner) {
            setStripesPerThread(kBalancedStripesPerThread);
        }
        ErrorValue runThread(int32_t threadIndex) override;
        ErrorValue processStripe(int32_t first, int32_t count) override;

        PassJob job;

    private:
        ErrorValue filterStripe(int32_t first, int32_t count, RowFilterScratch* scratch);
    };

    // Both passes: a stripe is a range of output rows of one plane, its
    // intermediate rows made in the thread's own ring. The rows handed out
    // are the planes' output rows one plane after the other, so that any
    // thread count splits the work evenly, not only multiples of the planes.
    class StripedParallelBothProcessor : public StripedParallelProcessor {
    public:
        explicit StripedParallelBothProcessor(DownSampleXtoY* owner) : job(owner) {
            setStripesPerThread(kStripesPerThread);
        }
        ErrorValue runThread(int32_t threadIndex) override;
        ErrorValue processStripe(int32_t first, int32_t count) override;
        // The same number of stripes in every plane, none across two planes.
        void updateStripes() override;

        PassJob job;

    private:
        // Each stripe filters the rows its windows share with the next one
        // again, and its last block of intermediate rows is a whole one:
        // few stripes, but enough that a thread held up costs little.
        static constexpr int32_t kStripesPerThread = 3;
        ErrorValue filterStripe(int32_t first, int32_t count, RowFilterScratch* scratch);

        int32_t mLayoutPlanes = 0;
    };

    DownSampleXtoY();

    ErrorValue setSharpness(int32_t sharpness, int32_t filterSize) override;
    ErrorValue process(const Brovik::img<T>& input, Brovik::img<T>& output, int32_t sharpness,
                       int32_t sharpnessLimit, int32_t filterSize, int32_t direction,
                       const Oxel::Memory::MemAllocator* allocator) override;
    ErrorValue setIterations(int32_t iterations) override;
    ErrorValue setNumThreads(int32_t threads) override;
    ErrorValue setThreadingModel(const std::string& model) override;
    ErrorValue setThreadingStrategy(const std::string& strategy) override;
    ErrorValue setThreadGroupId(const std::string& group) override;
    int32_t getX() const override { return X; }
    int32_t getY() const override { return Y; }

    // Gives every worker the stored model and group and a thread count: n for
    // the stripes workers, at most 3 (one a colour plane) for the planes workers.
    ErrorValue applyThreading(int32_t threads);
    // Each raises its failure as ErrorValue.
    void runHorizontal(const Brovik::img<T>& input, Brovik::img<T>& output);
    void runVertical(const Brovik::img<T>& input, Brovik::img<T>& output);
    void runBoth(const Brovik::img<T>& input, Brovik::img<T>& output);

    int32_t getSharpness() const { return mSharpness; }
    int32_t getFilterSize() const { return mFilterSize; }
    int32_t getNumThreads() const { return mNumThreads; }
    bool usesPlanesStrategy() const { return mPlanesStrategy; }
    const std::string& getThreadingModel() const { return mThreadingModel; }
    const std::string& getThreadGroupId() const { return mThreadGroupId; }
    // Counts kernel designs, so that callers can see a redesign happen or not.
    int32_t getDesignCount() const { return mDesignCount; }
    const ParallelProcessor& planesProcessor() const { return mPlanesProcessor; }
    const StripedParallelVerticalProcessor& stripesProcessorVertical() const {
        return mStripesProcessorVertical;
    }

private:
    RunSettings runSettings() const;
    DownsamplePassSetup passSetup(const RunSettings& settings) const;
    // The planes run is threaded only with three threads for three planes.
    bool threadPlanes(const Brovik::img<T>& input) const;
    template <typename Worker>
    void runPlanes(Worker& worker, const Brovik::img<T>& input);
    template <typename Worker>
    void runStripes(Worker& worker, uint32_t count);

    int32_t mSharpness = 100;
    int32_t mSharpnessLimit = 200;
    int32_t mDesignMethod = 0;
    int32_t mFilterSize = 7;
    int32_t mIterations = 100;
    int32_t mNumThreads = 1;
    ParallelProcessor mPlanesProcessor;
    ParallelVerticalProcessor mPlanesProcessorVertical;
    ParallelHorizontalProcessor mPlanesProcessorHorizontal;
    StripedParallelVerticalProcessor mStripesProcessorVertical;
    StripedParallelHorizontalProcessor mStripesProcessorHorizontal;
    StripedParallelBothProcessor mStripesProcessorBoth;
    std::string mThreadingModel = "default";
    bool mPlanesStrategy = true;
    std::string mThreadGroupId = "default";
    int32_t mDesignCount = 0;
};

// The ratios the downscale node drives.
using DownSample1to1 = DownSampleXtoY<unsigned short, 1, 1>;
using DownSample3to2 = DownSampleXtoY<unsigned short, 3, 2>;
using DownSample7to5 = DownSampleXtoY<unsigned short, 7, 5>;
using DownSample45to32 = DownSampleXtoY<unsigned short, 45, 32>;
using DownSample5to4 = DownSampleXtoY<unsigned short, 5, 4>;
using DownSample2to1 = DownSampleXtoY<unsigned short, 2, 1>;
using DownSample3to1 = DownSampleXtoY<unsigned short, 3, 1>;
using DownSample15to4 = DownSampleXtoY<unsigned short, 15, 4>;
using DownSample8to5 = DownSampleXtoY<unsigned short, 8, 5>;
using DownSample5to3 = DownSampleXtoY<unsigned short, 5, 3>;
using DownSample7to4 = DownSampleXtoY<unsigned short, 7, 4>;
using DownSample16to9 = DownSampleXtoY<unsigned short, 16, 9>;
using DownSample9to5 = DownSampleXtoY<unsigned short, 9, 5>;

extern template class DownSampleXtoY<unsigned short, 1, 1>;
extern template class DownSampleXtoY<unsigned short, 3, 2>;
extern template class DownSampleXtoY<unsigned short, 7, 5>;
extern template class DownSampleXtoY<unsigned short, 45, 32>;
extern template class DownSampleXtoY<unsigned short, 5, 4>;
extern template class DownSampleXtoY<unsigned short, 2, 1>;
extern template class DownSampleXtoY<unsigned short, 3, 1>;
extern template class DownSampleXtoY<unsigned short, 15, 4>;
extern template class DownSampleXtoY<unsigned short, 8, 5>;
extern template class DownSampleXtoY<unsigned short, 5, 3>;
extern template class DownSampleXtoY<unsigned short, 7, 4>;
extern template class DownSampleXtoY<unsigned short, 16, 9>;
extern template class DownSampleXtoY<unsigned short, 9, 5>;
