/*
 * Downsamples multi-plane images by a fixed ratio X:Y (built here for unsigned short samples),
 * reducing columns, rows or both. process stores the sharpness limit and, through setSharpness,
 * redesigns the kernel set when needed. It then resizes the output and hands the run to
 * runHorizontal, runVertical or runBoth. Each of these picks a planes worker or a stripes worker
 * according to setThreadingStrategy. Each worker must get prepare (and, where used,
 * reserveRowScratch) before it runs, which fixes its image pointers and copies RunSettings. For
 * every plane or stripe, the worker builds a DownsamplePassSetup from the owner and calls the pass
 * functions. Worker failures are thrown as ErrorValue and caught in process, while thread settings
 * reach all six workers through applyThreading.
 */
#include "nodes/scale/engines/DownSampleXtoY.h"

#include <algorithm>
#include <new>

#include "framework/ThreadingModel.h"

namespace {

// The alignment every output resize in process uses.
const Brovik::ImgAlignment kAlignment(64, 16, 0, 8, 1);

// Used by the stripe workers before each stripe, since a stripe filters every plane by index in
// both images; a default ErrorValue means the counts match.
template <typename T>
ErrorValue checkPlaneCounts(const Brovik::img<T>& input, const Brovik::img<T>& output) {
    if (input.colors() != output.colors()) {
        return ErrorValue(
            "input and output image differ in number of color channels (input %d , output %d)",
            input.colors(), output.colors());
    }
    return ErrorValue();
}

// Runs one worker setter and names the member and the operation on failure.
ErrorValue withContext(ErrorValue result, const char* operation, const char* member) {
    // Success passes through unchanged; a failure gains a line such as "setNumThreads failed for
    // mStripesProcessorBoth".
    if (result.isError()) {
        result.addMessage("%s failed for %s", operation, member);
    }
    return result;
}

// Sets model, then group, then thread count, and stops at the first failure, so the later setters
// of that worker are not called.
template <typename Worker>
ErrorValue applyTo(Worker& worker, const char* member, const std::string& model,
                   const std::string& group, int32_t threads) {
    ErrorValue result = withContext(worker.setThreadingModel(model), "setThreadingModel", member);
    if (result.isError()) {
        return result;
    }
    result = withContext(worker.setThreadGroupId(group), "setThreadGroupId", member);
    if (result.isError()) {
        return result;
    }
    return withContext(worker.setNumThreads(threads), "setNumThreads", member);
}

}  // namespace

// The workers only keep the owner pointer here; the kernels are designed with the member defaults
// (size 7, sharpness 100, method 0), so getKernelSet is filled before the first process call.
template <typename T, int32_t X, int32_t Y>
DownSampleXtoY<T, X, Y>::DownSampleXtoY()
    : mPlanesProcessor(this),
      mPlanesProcessorVertical(this),
      mPlanesProcessorHorizontal(this),
      mStripesProcessorVertical(this),
      mStripesProcessorHorizontal(this),
      mStripesProcessorBoth(this) {
    // Fixed at 100 here, which is also the default of mIterations.
    this->mKernelSet.mIterationLimit = 100;
    this->mKernelSet.mTolerance = 0.001;
    this->mKernelSet.design(mFilterSize, X, Y, mSharpness, mDesignMethod);
    ++mDesignCount;
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::setSharpness(int32_t sharpness, int32_t filterSize) {
    // Clamping comes before the comparison, so 5 becomes 10, and 700 and 500 both become 500 and
    // count as the same value.
    sharpness = std::min(std::max(sharpness, 10), 500);
    // The kernel set is reused only if it is not empty: after a failed design the same values
    // design again.
    if (sharpness == mSharpness && filterSize == mFilterSize && !this->mKernelSet.empty()) {
        return ErrorValue();
    }
    // On this failure mSharpness and mFilterSize keep their previous values and the old kernels
    // stay in use.
    if (filterSize < 1 || filterSize > DownSampleXtoYBase<T>::kMaxFilterSize) {
        return ErrorValue("invalid filter size %d for downsampling (1 to %d)", filterSize,
                          DownSampleXtoYBase<T>::kMaxFilterSize);
    }
    mSharpness = sharpness;
    mFilterSize = filterSize;
    // setIterations only stores its value, so it takes effect here; a negative count designs with
    // 100.
    this->mKernelSet.mIterationLimit = mIterations < 0 ? 100 : mIterations;
    this->mKernelSet.mTolerance = 0.001;
    // Counted before designing, so a design that fails is still counted.
    ++mDesignCount;
    // A failed allocation leaves the set empty, so the next call designs again.
    this->mKernelSet.design(mFilterSize, X, Y, mSharpness, mDesignMethod);
    return ErrorValue();
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::setIterations(int32_t iterations) {
    mIterations = iterations;
    return ErrorValue();
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::setNumThreads(int32_t threads) {
    // Rejected before any worker is touched.
    if (threads < 1) {
        return ErrorValue("Number of threads for downsampling is to low!");
    }
    // mNumThreads changes only if every worker accepted the count; on a failure, the workers
    // before the failing one already hold the new count.
    ErrorValue result = applyThreading(threads);
    if (!result.isError()) {
        mNumThreads = threads;
    }
    return result;
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::setThreadingModel(const std::string& model) {
    // An invalid model returns before anything is stored.
    ErrorValue valid = checkThreadingModel(model);
    if (valid.isError()) {
        return valid;
    }
    // The same model does not push the settings to the workers again.
    if (model == mThreadingModel) {
        return ErrorValue();
    }
    // Stored before it is applied, so it stays stored even if a worker rejects it.
    mThreadingModel = model;
    return applyThreading(mNumThreads);
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::setThreadingStrategy(const std::string& strategy) {
    // Only picks which worker family the next run uses; the workers already hold their thread
    // settings.
    if (strategy == "planes") {
        mPlanesStrategy = true;
    } else if (strategy == "stripes") {
        mPlanesStrategy = false;
    } else {
        return ErrorValue("invalid threading strategy %s", strategy.c_str());
    }
    return ErrorValue();
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::setThreadGroupId(const std::string& group) {
    // The group is not checked here; only a change pushes the settings to the workers.
    if (group == mThreadGroupId) {
        return ErrorValue();
    }
    mThreadGroupId = group;
    return applyThreading(mNumThreads);
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::applyThreading(int32_t threads) {
    // The planes workers get at most 3 threads, the stripes workers all of them: 1 gives 1 and 1,
    // 3 gives 3 and 3, and 8 gives 3 and 8.
    const int32_t planeThreads = threads < 4 ? threads : 3;
    const std::string& model = mThreadingModel;
    const std::string& group = mThreadGroupId;
    // Applied in a fixed order and stopped at the first failure; the workers after it keep their
    // old settings.
    ErrorValue result = applyTo(mPlanesProcessor, "mPlanesProcessor", model, group, planeThreads);
    if (!result.isError()) {
        result = applyTo(mPlanesProcessorVertical, "mPlanesProcessorVertical", model, group,
                         planeThreads);
    }
    if (!result.isError()) {
        result = applyTo(mPlanesProcessorHorizontal, "mPlanesProcessorHorizontal", model, group,
                         planeThreads);
    }
    if (!result.isError()) {
        result = applyTo(mStripesProcessorHorizontal, "mStripesProcessorHorizontal", model, group,
                         threads);
    }
    if (!result.isError()) {
        result =
            applyTo(mStripesProcessorVertical, "mStripesProcessorVertical", model, group, threads);
    }
    if (!result.isError()) {
        result = applyTo(mStripesProcessorBoth, "mStripesProcessorBoth", model, group, threads);
    }
    return result;
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::process(const Brovik::img<T>& input, Brovik::img<T>& output,
                                            int32_t sharpness, int32_t sharpnessLimit,
                                            int32_t filterSize, int32_t direction,
                                            const Oxel::Memory::MemAllocator* allocator) {
    try {
        // Stored before anything can fail, so even a failed call changes the limit used by the
        // next run.
        mSharpnessLimit = sharpnessLimit;
        // May redesign the kernels (see setSharpness); an error here leaves the output untouched.
        ErrorValue result = this->setSharpness(sharpness, filterSize);
        if (result.isError()) {
            return result;
        }
        // An unknown direction returns success after the sharpness was applied, without resizing
        // or writing the output.
        if (direction < DOWNSAMPLE_BOTH || direction > DOWNSAMPLE_VERTICAL) {
            return result;
        }
        if (allocator == nullptr) {
            return ErrorValue("internal error: DownSampleXtoY %d:%d got no allocator", X, Y);
        }
        const int32_t planes = input.colors();
        const int32_t rows = input.rows();
        const int32_t cols = input.cols();
        const bool sameSize = X == Y;
        // The product is taken in 64 bits so that rows * Y cannot overflow, then truncated: 1080
        // rows at 3:2 give 720, 1001 give 667; 1:1 keeps the size.
        const int32_t reducedRows =
            sameSize ? rows : static_cast<int32_t>(static_cast<int64_t>(rows) * Y / X);
        const int32_t reducedCols =
            sameSize ? cols : static_cast<int32_t>(static_cast<int64_t>(cols) * Y / X);
        // A horizontal run keeps the rows and a vertical run keeps the columns, so only the
        // reduced side is checked for zero.
        const int32_t outRows = direction == DOWNSAMPLE_HORIZONTAL ? rows : reducedRows;
        const int32_t outCols = direction == DOWNSAMPLE_VERTICAL ? cols : reducedCols;
        // A too small input reduces to nothing, e.g. 2 rows at 3:1 give 0 rows; this is reported
        // instead of resizing to an empty image.
        if (planes < 1 || outRows < 1 || outCols < 1) {
            return ErrorValue("DownSampleXtoY %d:%d: a %dx%d image with %d planes gives no output",
                              X, Y, cols, rows, planes);
        }
        // The default case is DOWNSAMPLE_BOTH, the only value left after the range check.
        switch (direction) {
            case DOWNSAMPLE_HORIZONTAL:
                output.resize(planes, rows, outCols, kAlignment, *allocator);
                runHorizontal(input, output);
                break;
            case DOWNSAMPLE_VERTICAL:
                output.resize(planes, outRows, cols, kAlignment, *allocator);
                runVertical(input, output);
                break;
            default:
                output.resize(planes, outRows, outCols, kAlignment, *allocator);
                runBoth(input, output);
                break;
        }
        return result;
    } catch (const ErrorValue& failure) {
        return failure;
    } catch (const std::bad_alloc& failure) {
        return ErrorValue("DownSampleXtoY %d:%d: out of memory (%s)", X, Y, failure.what());
    }
}

template <typename T, int32_t X, int32_t Y>
typename DownSampleXtoY<T, X, Y>::RunSettings DownSampleXtoY<T, X, Y>::runSettings() const {
    RunSettings settings;
    settings.sharpness = mSharpness;
    settings.sharpnessLimit = mSharpnessLimit;
    settings.filterSize = mFilterSize;
    settings.iterations = mIterations;
    return settings;
}

template <typename T, int32_t X, int32_t Y>
DownsamplePassSetup DownSampleXtoY<T, X, Y>::passSetup(const RunSettings& settings) const {
    DownsamplePassSetup setup;
    // A pointer to the owner's kernel set, so every worker of a run reads the same kernels.
    setup.kernels = this->getKernelSet();
    setup.x = settings.x;
    setup.y = settings.y;
    setup.filterSize = settings.filterSize;
    // The limiter is on when the clamped sharpness reaches the limit: 100 with 200 leaves it off,
    // 300 with 200 turns it on.
    setup.limiter = settings.sharpness >= settings.sharpnessLimit;
    return setup;
}

template <typename T, int32_t X, int32_t Y>
bool DownSampleXtoY<T, X, Y>::threadPlanes(const Brovik::img<T>& input) const {
    // The threaded run hands out exactly planes 0, 1 and 2.
    return mNumThreads >= 3 && input.colors() == 3;
}

template <typename T, int32_t X, int32_t Y>
template <typename Worker>
void DownSampleXtoY<T, X, Y>::runPlanes(Worker& worker, const Brovik::img<T>& input) {
    // Otherwise the planes are processed one after another in the calling thread, in ascending
    // order, stopping at the first failing plane.
    if (threadPlanes(input)) {
        ErrorValue result = worker.run();
        if (result.isError()) {
            throw result;
        }
        return;
    }
    for (int32_t plane = 0; plane < input.colors(); ++plane) {
        ErrorValue result = worker.processPlane(plane);
        if (result.isError()) {
            throw result;
        }
    }
}

template <typename T, int32_t X, int32_t Y>
template <typename Worker>
void DownSampleXtoY<T, X, Y>::runStripes(Worker& worker, uint32_t count) {
    // The rows the worker splits into stripes: input rows for the horizontal pass, which keeps the
    // row count, and output rows for the other two.
    worker.setNumRows(count);
    ErrorValue result = worker.run();
    if (result.isError()) {
        throw result;
    }
}

template <typename T, int32_t X, int32_t Y>
void DownSampleXtoY<T, X, Y>::runHorizontal(const Brovik::img<T>& input, Brovik::img<T>& output) {
    const RunSettings settings = runSettings();
    if (mPlanesStrategy) {
        mPlanesProcessorHorizontal.job.prepare(input, output, settings);
        // One room per plane, because processPlane looks its room up by plane index; this must
        // follow prepare, which sets the images whose widths are reserved.
        mPlanesProcessorHorizontal.job.reserveRowScratch(input.colors());
        runPlanes(mPlanesProcessorHorizontal, input);
    } else {
        mStripesProcessorHorizontal.job.prepare(input, output, settings);
        // One room per thread index, matching scratchFor(threadIndex) in runThread.
        mStripesProcessorHorizontal.job.reserveRowScratch(
            mStripesProcessorHorizontal.getNumThreads());
        runStripes(mStripesProcessorHorizontal, static_cast<uint32_t>(input.rows()));
    }
}

template <typename T, int32_t X, int32_t Y>
void DownSampleXtoY<T, X, Y>::runVertical(const Brovik::img<T>& input, Brovik::img<T>& output) {
    const RunSettings settings = runSettings();
    if (mPlanesStrategy) {
        mPlanesProcessorVertical.job.prepare(input, output, settings);
        // The vertical pass takes no row scratch, so only prepare is needed.
        runPlanes(mPlanesProcessorVertical, input);
    } else {
        mStripesProcessorVertical.job.prepare(input, output, settings);
        runStripes(mStripesProcessorVertical, static_cast<uint32_t>(output.rows()));
    }
}

template <typename T, int32_t X, int32_t Y>
void DownSampleXtoY<T, X, Y>::runBoth(const Brovik::img<T>& input, Brovik::img<T>& output) {
    const RunSettings settings = runSettings();
    if (mPlanesStrategy) {
        // This worker has its own prepare, which reserves the rooms and their rings per plane.
        mPlanesProcessor.prepare(input, output, settings);
        runPlanes(mPlanesProcessor, input);
    } else {
        mStripesProcessorBoth.job.prepare(input, output, settings);
        // The ring is reserved as well, because both passes keep their intermediate rows in it.
        mStripesProcessorBoth.job.reserveRowScratch(mStripesProcessorBoth.getNumThreads(), true);
        runStripes(mStripesProcessorBoth, static_cast<uint32_t>(output.rows()));
    }
}

// Workers.

template <typename T, int32_t X, int32_t Y>
void DownSampleXtoY<T, X, Y>::ParallelProcessor::prepare(const Brovik::img<T>& input,
                                                         Brovik::img<T>& output,
                                                         const RunSettings& settings) {
    mInput = &input;
    mOutput = &output;
    mSettings = settings;
    // The rooms only grow, so a later run with fewer planes keeps and reuses them.
    if (mScratch.size() < static_cast<size_t>(input.colors())) {
        mScratch.resize(static_cast<size_t>(input.colors()));
    }
    for (RowFilterScratch& room : mScratch) {
        // Every room is sized for this run, including rooms beyond the current plane count.
        room.reserve(input.cols(), output.cols());
        room.reserveRing(output.cols());
    }
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::ParallelProcessor::processPlane(int32_t plane) {
    // Guards the index into both images and into mScratch.
    if (plane < 0 || plane >= mInput->colors() || plane >= mOutput->colors()) {
        return ErrorValue("internal error: no plane %d to downsample", plane);
    }
    DownsamplePassSetup setup = mOwner->passSetup(mSettings);
    setup.scratch = &mScratch[static_cast<size_t>(plane)];
    Brovik::matrix<T>& out = mOutput->planes()[static_cast<size_t>(plane)];
    // The whole plane in one call: output rows 0 up to the plane's height.
    downsampleRowsBoth(mInput->planes()[static_cast<size_t>(plane)], out, setup, 0, out.rows());
    return ErrorValue();
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::ParallelVerticalProcessor::processPlane(int32_t plane) {
    if (plane < 0 || plane >= job.input->colors() || plane >= job.output->colors()) {
        return ErrorValue("internal error: no plane %d to downsample", plane);
    }
    const Brovik::matrix<T>& in = job.input->planes()[static_cast<size_t>(plane)];
    // All columns of the plane; this pass gets no scratch.
    downsampleColumnsVertical(in, job.output->planes()[static_cast<size_t>(plane)], 0, in.cols(),
                              job.owner->passSetup(job.settings));
    return ErrorValue();
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::ParallelHorizontalProcessor::processPlane(int32_t plane) {
    if (plane < 0 || plane >= job.input->colors() || plane >= job.output->colors()) {
        return ErrorValue("internal error: no plane %d to downsample", plane);
    }
    const Brovik::matrix<T>& in = job.input->planes()[static_cast<size_t>(plane)];
    DownsamplePassSetup setup = job.owner->passSetup(job.settings);
    // Null when no room was reserved for this plane index.
    setup.scratch = job.scratchFor(plane);
    downsampleRowsHorizontal(in, job.output->planes()[static_cast<size_t>(plane)], 0, in.rows(),
                             setup);
    return ErrorValue();
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::StripedParallelVerticalProcessor::processStripe(int32_t first,
                                                                                    int32_t count) {
    // Checked again for every stripe, before any plane is written.
    ErrorValue result = checkPlaneCounts(*job.input, *job.output);
    if (result.isError()) {
        return result;
    }
    const DownsamplePassSetup setup = job.owner->passSetup(job.settings);
    for (int32_t plane = 0; plane < job.input->colors(); ++plane) {
        const Brovik::matrix<T>& in = job.input->planes()[static_cast<size_t>(plane)];
        // first and count are output rows; every plane is filtered over the same range.
        downsampleColumnsVertical(in, job.output->planes()[static_cast<size_t>(plane)], 0,
                                  in.cols(), setup, first, count);
    }
    return result;
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::StripedParallelHorizontalProcessor::runThread(
    int32_t threadIndex) {
    // Null when the thread index has no reserved room.
    RowFilterScratch* scratch = job.scratchFor(threadIndex);
    return forEachStripe(threadIndex, [this, scratch](const Stripe& stripe) {
        return filterStripe(stripe.firstRow, stripe.rows, scratch);
    });
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::StripedParallelHorizontalProcessor::processStripe(
    int32_t first, int32_t count) {
    // This path hands the pass a null scratch instead of a thread's room.
    return filterStripe(first, count, nullptr);
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::StripedParallelHorizontalProcessor::filterStripe(
    int32_t first, int32_t count, RowFilterScratch* scratch) {
    ErrorValue result = checkPlaneCounts(*job.input, *job.output);
    if (result.isError()) {
        return result;
    }
    DownsamplePassSetup setup = job.owner->passSetup(job.settings);
    setup.scratch = scratch;
    for (int32_t plane = 0; plane < job.input->colors(); ++plane) {
        downsampleRowsHorizontal(job.input->planes()[static_cast<size_t>(plane)],
                                 job.output->planes()[static_cast<size_t>(plane)], first, count,
                                 setup);
    }
    return result;
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::StripedParallelBothProcessor::runThread(int32_t threadIndex) {
    RowFilterScratch* scratch = job.scratchFor(threadIndex);
    return forEachStripe(threadIndex, [this, scratch](const Stripe& stripe) {
        return filterStripe(stripe.firstRow, stripe.rows, scratch);
    });
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::StripedParallelBothProcessor::processStripe(int32_t first,
                                                                                int32_t count) {
    return filterStripe(first, count, nullptr);
}

template <typename T, int32_t X, int32_t Y>
void DownSampleXtoY<T, X, Y>::StripedParallelBothProcessor::updateStripes() {
    // The planes are stacked: stripe rows run from 0 to planes * rows, and each plane is split
    // into perPlane stripes.
    const int32_t rows = stripeRowCount(requestedRows_);
    const int32_t planes = job.output != nullptr ? std::max(job.output->colors(), 1) : 1;
    const int32_t threads = getNumThreads();
    // One thread takes the planes whole, in turn.
    const int32_t perPlane = threads <= 1 ? 1 : (threads * kStripesPerThread + planes - 1) / planes;
    const int32_t stripes = perPlane * planes;
    // The layout is rebuilt only when the rows, the stripe count or the plane count change.
    if (layout_.rows == rows && layout_.threads == stripes && mLayoutPlanes == planes) {
        return;
    }
    layout_.rows = rows;
    layout_.threads = stripes;
    // Stripes neither overlap nor snap to a row multiple, so every stacked row belongs to exactly
    // one stripe.
    layout_.overlap = 0;
    layout_.alignment = 1;
    mLayoutPlanes = planes;
    // One plane is split once and the split is copied per plane; empty stripes stay in the list
    // unshifted and are not counted as non-empty.
    const std::vector<Stripe> plane = splitPlain(perPlane, rows);
    layout_.stripes.clear();
    layout_.nonEmptyStripes = 0;
    for (int32_t p = 0; p < planes; ++p) {
        for (Stripe stripe : plane) {
            if (stripe.rows > 0) {
                // Moves the stripe into plane p: with 720 rows, a stripe starting at 180 starts at
                // 1620 in plane 2.
                stripe.firstRow += p * rows;
                ++layout_.nonEmptyStripes;
            }
            layout_.stripes.push_back(stripe);
        }
    }
}

template <typename T, int32_t X, int32_t Y>
ErrorValue DownSampleXtoY<T, X, Y>::StripedParallelBothProcessor::filterStripe(
    int32_t first, int32_t count, RowFilterScratch* scratch) {
    ErrorValue result = checkPlaneCounts(*job.input, *job.output);
    if (result.isError()) {
        return result;
    }
    DownsamplePassSetup setup = job.owner->passSetup(job.settings);
    setup.scratch = scratch;
    const int32_t rows = job.output->rows();
    // An empty output or an empty stripe leaves nothing to filter.
    if (rows < 1 || count < 1) {
        return result;
    }
    // Rows [first, first + count) of the planes laid one after the other.
    const int64_t end = static_cast<int64_t>(first) + count;
    // Starts at the plane holding `first` and walks on while the range reaches further, so a range
    // across two planes is also split correctly: with 720 rows, first 1620 and count 180 give
    // plane 2, local rows 180 to 360.
    for (int32_t plane = std::max(first, 0) / rows; plane < job.input->colors(); ++plane) {
        const int64_t planeStart = static_cast<int64_t>(plane) * rows;
        if (planeStart >= end) {
            break;
        }
        const int64_t from = std::max<int64_t>(first, planeStart);
        const int64_t to = std::min<int64_t>(end, planeStart + rows);
        downsampleRowsBoth(job.input->planes()[static_cast<size_t>(plane)],
                           job.output->planes()[static_cast<size_t>(plane)], setup,
                           static_cast<int32_t>(from - planeStart),
                           static_cast<int32_t>(to - from));
    }
    return result;
}

// The ratios compiled here; the header declares the same ones extern, so other files use these
// member definitions.
template class DownSampleXtoY<unsigned short, 1, 1>;
template class DownSampleXtoY<unsigned short, 3, 2>;
template class DownSampleXtoY<unsigned short, 7, 5>;
template class DownSampleXtoY<unsigned short, 45, 32>;
template class DownSampleXtoY<unsigned short, 5, 4>;
template class DownSampleXtoY<unsigned short, 2, 1>;
template class DownSampleXtoY<unsigned short, 3, 1>;
template class DownSampleXtoY<unsigned short, 15, 4>;
template class DownSampleXtoY<unsigned short, 8, 5>;
template class DownSampleXtoY<unsigned short, 5, 3>;
template class DownSampleXtoY<unsigned short, 7, 4>;
template class DownSampleXtoY<unsigned short, 16, 9>;
template class DownSampleXtoY<unsigned short, 9, 5>;
