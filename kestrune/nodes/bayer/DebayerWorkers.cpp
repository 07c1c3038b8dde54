#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "nodes/bayer/DebayerImages.h"
#include "nodes/bayer/NodeImgProcDeBayering.h"
#include "nodes/bayer/SampleScaling.h"
#include "nodes/bayer/engines/SampleRows.h"

namespace {

using Image = NodeImgProcDeBayering::Image;

// Thread images come from the heap, not the node's pool: they live as long
// as the processor, across frames.
const Oxel::Memory::MemAllocator& threadImageAllocator() {
    static const Oxel::Memory::StandardMemAllocator allocator;
    return allocator;
}

// A stripe's failure, thrown or returned, becomes its result.
template <class Work>
ErrorValue guardedStripe(const NodeImgProcDeBayering* node, bool logs, Work&& work) {
    ErrorValue result;
    try {
        result = work();
    } catch (const ErrorValue& failure) {
        result = failure;
    } catch (const std::bad_alloc&) {
        result = ErrorValue("cannot allocate the working memory of a debayer stripe");
    }
    if (result.isError() && logs && node != nullptr) {
        node->debug("NodeImgProcDeBayering::ParallelProcessor::processStripe got error: %s",
                    result.getMsg().c_str());
    }
    return result;
}

// The rows of a HighSpeedA stripe's window, window row 0 at mosaic row
// `first`. With scaling, a row is scaled in place by the last stripe that
// reads it; those before read it unscaled and scale a copy.
struct HighSpeedStripeRows {
    const Brovik::matrix<unsigned short>& mosaic;
    Brovik::matrix<unsigned short>* scaled;  // the same plane when scaling, else null
    int shift;
    int32_t first;
    std::atomic<int32_t>* readersLeft;  // per mosaic row
    uint16_t* buffer;
    // Window rows above those the taps read: the window starts on a block,
    // the taps k rows above the stripe's own. They only count off.
    int32_t unread = 0;

    static void bring(void* context, HighSpeedResampler& engine, int32_t from, int32_t to) {
        const HighSpeedStripeRows& rows = *static_cast<const HighSpeedStripeRows*>(context);
        for (int32_t r = from; r < to; ++r) {
            const int32_t row = rows.first + r;
            if (r < rows.unread) {
                rows.countOff(row);
                continue;
            }
            if (rows.scaled == nullptr) {
                engine.setInputRow(r, rows.mosaic.row(row));
                continue;
            }
            unsigned short* samples = rows.scaled->row(row);
            const int32_t cols = rows.scaled->cols();
            // A reader counts itself off only after its copy: the last count
            // left means the others are done with the unscaled row.
            if (rows.readersLeft == nullptr) {
                // No run counted the readers: the stripe stands alone.
                SampleScaling::scaleSamples(samples, cols, rows.shift);
                engine.setInputRow(r, samples);
                continue;
            }
            std::atomic<int32_t>& left = rows.readersLeft[row];
            if (left.load(std::memory_order_acquire) == 1) {
                left.store(0, std::memory_order_relaxed);
                SampleScaling::scaleSamples(samples, cols, rows.shift);
                engine.setInputRow(r, samples);
                continue;
            }
            std::copy(samples, samples + cols, rows.buffer);
            SampleScaling::scaleSamples(rows.buffer, cols, rows.shift);
            engine.setInputRow(r, rows.buffer);
            rows.release(row);
        }
    }

    // A row of the window that no tap reads: scaled in place if this stripe
    // is its last reader.
    void countOff(int32_t row) const {
        if (scaled == nullptr) {
            return;
        }
        if (readersLeft == nullptr) {
            SampleScaling::scaleSamples(scaled->row(row), scaled->cols(), shift);
            return;
        }
        release(row);
    }

    // Counts this stripe off the row; the last reader scales it in place, as
    // the others are done with it unscaled.
    void release(int32_t row) const {
        if (readersLeft[row].fetch_sub(1, std::memory_order_acq_rel) == 1) {
            SampleScaling::scaleSamples(scaled->row(row), scaled->cols(), shift);
        }
    }
};

}  // namespace

// ---- ParallelProcessor ----

void NodeImgProcDeBayering::ParallelProcessor::setUp(Image* output, const Image* mosaic,
                                                     int32_t border, int32_t thresholdValue,
                                                     bool borderFlag, int32_t methodNumber) {
    outputImage = output;
    sourceMosaic = mosaic;
    sourceBorder = border;
    threshold = thresholdValue;
    borderHandling = borderFlag;
    method = methodNumber;
}

int32_t NodeImgProcDeBayering::ParallelProcessor::bandCount() const {
    if (outputImage == nullptr || outputImage->cols() <= 0) {
        return 0;
    }
    return (outputImage->rows() + kBandRows - 1) / kBandRows;
}

ErrorValue NodeImgProcDeBayering::ParallelProcessor::run() {
    if (method != DebayerQ50 && method != DebayerNearestRelMethod &&
        method != DebayerNearestRelFastMethod && method != DebayerNearestRel12bitOrigMethod) {
        return ErrorValue("internal error: invalid value %d of debayer method", method);
    }
    const int32_t bands = bandCount();
    if (bands == 0 || sourceMosaic == nullptr) {
        return ErrorValue();
    }
    const size_t threads = static_cast<size_t>(std::max(getNumThreads(), 1));
    try {
        if (bands > seamCapacity_) {
            seams_ = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(bands));
            seamCapacity_ = bands;
        }
        if (mirroredRows_.size() < threads) {
            mirroredRows_.resize(threads);
        }
        if (sourceBorder > 0) {
            for (size_t i = 0; i < threads; ++i) {
                mirroredRows_[i].resize(1, kBandRows + 4, outputImage->cols(),
                                        Brovik::ImgAlignment(), threadImageAllocator());
            }
        }
    } catch (const std::bad_alloc&) {
        return ErrorValue("cannot allocate the working memory of a debayer stripe");
    } catch (const ErrorValue& failure) {
        return failure;
    }
    for (int32_t k = 0; k < bands; ++k) {
        seams_[k].store(0, std::memory_order_relaxed);
    }
    nextBand_.store(0, std::memory_order_relaxed);
    return GenericParallelProcessor::run();
}

ErrorValue NodeImgProcDeBayering::ParallelProcessor::runThread(int32_t threadIndex) {
    return guardedStripe(node, true, [&] {
        // With 16-bit limits the 12-bit NearestRel is NearestRel, and
        // NearestRelFast is NearestRel computed with fewer operations.
        const DeBayer<16>::Rows rows(method == DebayerQ50 ? DeBayer<16>::Rows::Method::Q50
                                                          : DeBayer<16>::Rows::Method::NearestRel,
                                     threshold, *outputImage);
        Image& mirrored = mirroredRows_[static_cast<size_t>(threadIndex)];
        const int32_t bands = bandCount();
        for (int32_t band = nextBand_.fetch_add(1, std::memory_order_relaxed); band < bands;
             band = nextBand_.fetch_add(1, std::memory_order_relaxed)) {
            processBand(rows, band, mirrored);
        }
        return ErrorValue();
    });
}

void NodeImgProcDeBayering::ParallelProcessor::processBand(const DeBayer<16>::Rows& rows,
                                                           int32_t band, Image& mirrored) const {
    const int32_t height = outputImage->rows();
    const int32_t first = band * kBandRows;
    const int32_t end = std::min(first + kBandRows, height);
    // The mosaic rows the band's greens read.
    const int32_t windowFirst = std::max(first - 2, 0);
    const int32_t windowEnd = std::min(end + 2, height);
    const uint16_t* window[kBandRows + 4] = {};
    for (int32_t r = windowFirst; r < windowEnd; ++r) {
        window[r - windowFirst] = mosaicRow(r, windowFirst, mirrored);
    }
    for (int32_t y = first; y < end; ++y) {
        const uint16_t* around[5];
        for (int32_t k = 0; k < 5; ++k) {
            const int32_t r = y - 2 + k;
            around[k] = r >= windowFirst && r < windowEnd ? window[r - windowFirst] : nullptr;
        }
        rows.ownColours(y, around);
    }
    const bool seamAbove = first > 0;
    const bool seamBelow = end < height;
    otherColours(rows, seamAbove ? first + 1 : first, seamBelow ? end - 1 : end);
    // The second band at a seam sees the first one's rows.
    if (seamAbove && seams_[band].fetch_add(1, std::memory_order_acq_rel) == 1) {
        otherColours(rows, first - 1, first + 1);
    }
    if (seamBelow && seams_[band + 1].fetch_add(1, std::memory_order_acq_rel) == 1) {
        otherColours(rows, end - 1, end + 1);
    }
}

const uint16_t* NodeImgProcDeBayering::ParallelProcessor::mosaicRow(int32_t r, int32_t firstRow,
                                                                    Image& mirrored) const {
    const Brovik::matrix<unsigned short>& mosaic = sourceMosaic->color(0);
    const int32_t border = sourceBorder;
    if (border == 0) {
        return mosaic.row(r);
    }
    // Output row r holds mosaic row r - border, mirrored at the edges as the
    // border expansion makes it.
    const int32_t cols = mosaic.cols();
    const int32_t width = outputImage->cols();
    const unsigned short* from = mosaic.row(BayerEngines::mirrorIndex(r - border, mosaic.rows()));
    unsigned short* to = mirrored.color(0).row(r - firstRow);
    for (int32_t c = 0; c < border; ++c) {
        to[c] = from[BayerEngines::mirrorIndex(c - border, cols)];
    }
    std::copy(from, from + cols, to + border);
    for (int32_t c = cols + border; c < width; ++c) {
        to[c] = from[BayerEngines::mirrorIndex(c - border, cols)];
    }
    return to;
}

void NodeImgProcDeBayering::ParallelProcessor::otherColours(const DeBayer<16>::Rows& rows,
                                                            int32_t from, int32_t to) {
    for (int32_t y = from; y < to; ++y) {
        rows.otherColour(y);
    }
}

// ---- ZokParallelProcessor ----

NodeImgProcDeBayering::ZokParallelProcessor::~ZokParallelProcessor() = default;

void NodeImgProcDeBayering::ZokParallelProcessor::setUp(const Image* input, Image* output,
                                                        int32_t overlap, int32_t thresholdValue,
                                                        int32_t methodNumber) {
    inputImage = input;
    outputImage = output;
    threshold = thresholdValue;
    bitDepth = 16;
    method = methodNumber;
    borderHandling = node->borderHandling;
    mDeBayer = node->debayerInstance.get();
    requestedRows_ = input != nullptr ? static_cast<uint32_t>(input->rows()) : 0u;
    requestedOverlap_ = overlap;
    requestedAlignment_ = 2;
}

void NodeImgProcDeBayering::ZokParallelProcessor::updateStripes() {
    StripedOverlapParallelProcessor::updateStripes();
    const size_t threads = static_cast<size_t>(std::max(getNumThreads(), 0));
    regions.resize(threads);
    views_.resize(threads);
    if (engines.size() != threads) {
        engines.clear();
        for (size_t i = 0; i < threads; ++i) {
            engines.push_back(std::make_unique<zok_mix_lowmem>());
        }
    }
    if (inputImage == nullptr || method == DebayerVerySimpleMethod) {
        return;
    }
    int32_t tallest = 0;
    for (const Stripe& stripe : layout_.stripes) {
        if (stripe.rows > 0) {
            tallest = std::max(
                tallest, stripe.overlapBefore + stripe.rows + mixRowsBelow(stripe.overlapAfter));
        }
    }
    // The tables and the window views too: any thread may take rows of any
    // stripe.
    for (StripeViews& views : views_) {
        views.in.planes().reserve(static_cast<size_t>(inputImage->colors()));
    }
    const uint8_t internal = method == DebayerZokMix1C ? 0 : 1;
    for (const std::unique_ptr<zok_mix_lowmem>& engine : engines) {
        engine->reserve(static_cast<uint32_t>(inputImage->cols()), static_cast<uint32_t>(tallest));
        static_cast<void>(engine->set_domains(0, internal, 0, static_cast<uint8_t>(bitDepth)));
    }
    // Every taken range has at least kMinTakenRows rows of its own, so this
    // many ranges never run out.
    const size_t stripes = layout_.stripes.size();
    const size_t capacity = stripes + static_cast<size_t>(inputImage->rows() / kMinTakenRows) + 1;
    if (rangeCapacity_ < capacity) {
        ranges_ = std::make_unique<Range[]>(capacity);
        rangeCapacity_ = capacity;
    }
    for (size_t i = 0; i < rangeCapacity_; ++i) {
        Range& range = ranges_[i];
        range.firstRow = range.end = range.windowFirst = range.windowEnd = 0;
        range.scaleFirst = range.scaleEnd = range.readEnd = 0;
        if (i >= stripes || layout_.stripes[i].rows <= 0) {
            continue;
        }
        const Stripe& stripe = layout_.stripes[i];
        range.firstRow = stripe.firstRow;
        range.end = stripe.firstRow + stripe.rows;
        range.windowFirst = stripe.firstRow - stripe.overlapBefore;
        range.windowEnd = range.end + mixRowsBelow(stripe.overlapAfter);
        const std::pair<int32_t, int32_t> own = privateRows(i);
        range.scaleFirst = own.first;
        range.scaleEnd = own.second;
        range.readEnd = range.windowFirst;
    }
    rangeCount_.store(stripes, std::memory_order_relaxed);
    scaledRows_.assign(static_cast<size_t>(inputImage->rows()), 0);
}

ErrorValue NodeImgProcDeBayering::ZokParallelProcessor::runThread(int32_t threadIndex) {
    if (method == DebayerVerySimpleMethod) {
        return StripedOverlapParallelProcessor::runThread(threadIndex);
    }
    // A failed range stops its thread; the others go on with the rest.
    size_t index = static_cast<size_t>(threadIndex);
    if (index >= layout_.stripes.size() && !takeRange(index)) {
        return ErrorValue();
    }
    do {
        const ErrorValue result = processRange(ranges_[index], threadIndex);
        if (result.isError()) {
            return result;
        }
    } while (takeRange(index));
    return ErrorValue();
}

uint32_t NodeImgProcDeBayering::ZokParallelProcessor::claimRows(void* context, uint32_t readEnd) {
    Range& range = *static_cast<Range*>(context);
    std::lock_guard<std::mutex> hold(range.lock);
    range.readEnd = std::max(range.readEnd, range.windowFirst + static_cast<int32_t>(readEnd));
    return static_cast<uint32_t>(range.end - range.windowFirst);
}

bool NodeImgProcDeBayering::ZokParallelProcessor::takeRange(size_t& taken) {
    // The first row that a taker may start at: its window must keep off the
    // rows the owner may have read (and scaled in place) already.
    auto spareFrom = [](const Range& range) {
        const int32_t from =
            std::max(range.readEnd + static_cast<int32_t>(zok_lowmem::kReachAbove), range.firstRow);
        return (from + 1) & ~1;
    };
    for (;;) {
        const size_t count = std::min(rangeCount_.load(std::memory_order_acquire), rangeCapacity_);
        size_t best = count;
        int32_t bestRows = 2 * kMinTakenRows - 1;
        for (size_t i = 0; i < count; ++i) {
            std::lock_guard<std::mutex> hold(ranges_[i].lock);
            const int32_t rows = ranges_[i].end - spareFrom(ranges_[i]);
            if (rows > bestRows) {
                best = i;
                bestRows = rows;
            }
        }
        if (best == count) {
            return false;
        }
        Range& victim = ranges_[best];
        std::lock_guard<std::mutex> holdVictim(victim.lock);
        const int32_t from = spareFrom(victim);
        const int32_t rows = victim.end - from;
        if (rows < 2 * kMinTakenRows) {
            continue;  // its owner got there first: look again
        }
        const size_t slot = rangeCount_.fetch_add(1, std::memory_order_acq_rel);
        if (slot >= rangeCapacity_) {
            return false;
        }
        const int32_t split = from + ((rows / 2) & ~1);
        Range& mine = ranges_[slot];
        std::lock_guard<std::mutex> holdMine(mine.lock);
        mine.firstRow = split;
        mine.end = victim.end;
        mine.windowFirst = split - static_cast<int32_t>(zok_lowmem::kReachAbove);
        mine.windowEnd = victim.windowEnd;
        // The owner reads on below its new end; the rows it reads stay
        // unscaled until the run is over.
        mine.scaleFirst = split + static_cast<int32_t>(zok_lowmem::kReadBelow);
        mine.scaleEnd = std::max(victim.scaleEnd, mine.scaleFirst);
        mine.readEnd = mine.windowFirst;
        victim.end = split;
        taken = slot;
        return true;
    }
}

ErrorValue NodeImgProcDeBayering::ZokParallelProcessor::loadStripe(int32_t, int32_t, int32_t,
                                                                   int32_t, int32_t threadIndex) {
    // Every thread, as one whose own stripe is empty may take rows of
    // another one.
    if (method == DebayerVerySimpleMethod) {
        return ErrorValue();
    }
    // Only the allocation happens here; the workers read the input window
    // themselves. The engine's work planes are a ring of rows, whatever the
    // window's height.
    return guardedStripe(node, false, [&] {
        threadImages_[static_cast<size_t>(threadIndex)].resize(
            3, static_cast<int32_t>(zok_lowmem::kRingRows), inputImage->cols(),
            Brovik::ImgAlignment(), threadImageAllocator());
        return ErrorValue();
    });
}

ErrorValue NodeImgProcDeBayering::ZokParallelProcessor::processStripe(int32_t firstRow,
                                                                      int32_t rows, int32_t,
                                                                      int32_t,
                                                                      int32_t threadIndex) {
    if (rows <= 0) {
        return ErrorValue();
    }
    return guardedStripe(node, true, [&] {
        const size_t i = static_cast<size_t>(threadIndex);
        StripeViews& views = views_[i];
        ErrorValue result;
        if (method == DebayerVerySimpleMethod) {
            if (mDeBayer == nullptr) {
                return ErrorValue("Error Debayering: mDeBayer not initialised!");
            }
            // Every 2 x 2 cell stands alone and the stripes start on even rows:
            // the stripe's rows go straight from the input into the output, a
            // few at a time, each scaled just before it is read.
            constexpr int32_t kChunkRows = 16;
            for (int32_t chunk = firstRow; chunk < firstRow + rows && !result.isError();
                 chunk += kChunkRows) {
                const int32_t count = std::min(kChunkRows, firstRow + rows - chunk);
                if (scaledMosaic != nullptr && scaleShift != 0) {
                    Brovik::matrix<unsigned short>& plane = scaledMosaic->color(0);
                    for (int32_t r = chunk; r < chunk + count; ++r) {
                        SampleScaling::scaleSamples(plane.row(r), plane.cols(), scaleShift);
                    }
                }
                const Image& in =
                    mapView(views.in, *inputImage, chunk, count, 0, inputImage->cols());
                Image& out = mapView(views.out, *outputImage, chunk, count, 0, outputImage->cols());
                result = mDeBayer->DebayerVerySimple(out, in);
            }
            views.in.clear();
            views.out.clear();
            return result;
        }
        for (size_t k = 0; k < layout_.stripes.size(); ++k) {
            if (layout_.stripes[k].firstRow == firstRow) {
                return processRange(ranges_[k], threadIndex);
            }
        }
        return ErrorValue("internal error: no stripe at row %d", firstRow);
    });
}

ErrorValue NodeImgProcDeBayering::ZokParallelProcessor::processRange(Range& range,
                                                                     int32_t threadIndex) {
    int32_t end = 0;
    {
        std::lock_guard<std::mutex> hold(range.lock);
        end = range.end;
    }
    if (end <= range.firstRow) {
        return ErrorValue();
    }
    return guardedStripe(node, true, [&] {
        if (method < DebayerZokMix1A || method > DebayerZokMix1C) {
            return ErrorValue("internal error: invalid value %d of debayer method", method);
        }
        const size_t i = static_cast<size_t>(threadIndex);
        StripeViews& views = views_[i];
        Image& work = threadImages_[i];
        if (work.rows() < static_cast<int32_t>(zok_lowmem::kRingRows) ||
            work.cols() != inputImage->cols()) {
            return ErrorValue("cannot allocate the working memory of a debayer stripe");
        }
        const int32_t windowFirst = range.windowFirst;
        const int32_t windowRows = range.windowEnd - windowFirst;
        const Image& window =
            mapView(views.in, *inputImage, windowFirst, windowRows, 0, inputImage->cols());
        DebayerPlane planes[4] = {planeOf(window.color(0)), planeOf(work.color(0)),
                                  planeOf(work.color(1)), planeOf(work.color(2))};
        // The work planes stand for the whole window; the engine keeps a ring
        // of their rows (target.ring below).
        for (int k = 1; k < 4; ++k) {
            planes[k].height = planes[0].height;
        }
        zok_mix_lowmem& engine = *engines[i];
        const uint8_t internal = method == DebayerZokMix1C ? 0 : 1;
        // The same domains as updateStripes set, so init reuses the tables.
        const bool ready =
            engine.init(&planes[0], &planes[1], &planes[2], &planes[3], 0, internal, 0,
                        static_cast<uint8_t>(bitDepth), static_cast<uint32_t>(threshold)) != 0;
        if (ready) {
            // The engine writes the range's own rows straight into the
            // output; the overlap rows go nowhere. Its end may move up while
            // it runs (claimRows).
            zok_lowmem::OutputRows target;
            for (int32_t k = 0; k < 3; ++k) {
                target.planes[k] = outputImage->color(k).row(range.firstRow);
                target.strides[k] = outputImage->color(k).stride();
            }
            target.first = static_cast<uint32_t>(range.firstRow - windowFirst);
            target.end = static_cast<uint32_t>(end - windowFirst);
            target.ring = true;
            engine.set_output_rows(target);
            engine.set_row_claim({&claimRows, &range});
            if (scaledMosaic != nullptr && scaleShift != 0) {
                const int32_t first = range.scaleFirst - windowFirst;
                engine.set_input_scaling(
                    {scaleShift, static_cast<uint32_t>(first),
                     static_cast<uint32_t>(std::max(first, range.scaleEnd - windowFirst)),
                     scaledRows_.data() + windowFirst});
            }
            engine.variant = static_cast<uint8_t>(method - DebayerZokMix1A);
            engine.run(1, 1);
            engine.clear_output_rows();
            engine.clear_row_claim();
            engine.clear_input_scaling();
        }
        views.in.clear();
        if (!ready) {
            return ErrorValue("error initializing ZOK-mix (lowmem)");
        }
        return ErrorValue();
    });
}

int32_t NodeImgProcDeBayering::ZokParallelProcessor::mixRowsBelow(int32_t overlapAfter) const {
    if (method == DebayerVerySimpleMethod) {
        return overlapAfter;
    }
    return std::min(overlapAfter, static_cast<int32_t>(zok_lowmem::kReachBelow));
}

std::pair<int32_t, int32_t> NodeImgProcDeBayering::ZokParallelProcessor::privateRows(
    size_t index) const {
    auto windowOf = [this](const Stripe& stripe) {
        return std::make_pair(stripe.firstRow - stripe.overlapBefore,
                              stripe.firstRow + stripe.rows + mixRowsBelow(stripe.overlapAfter));
    };
    const Stripe& own = layout_.stripes[index];
    std::pair<int32_t, int32_t> rows = windowOf(own);
    for (size_t j = 0; j < layout_.stripes.size(); ++j) {
        const Stripe& other = layout_.stripes[j];
        if (j == index || other.rows <= 0) {
            continue;
        }
        const std::pair<int32_t, int32_t> window = windowOf(other);
        if (other.firstRow < own.firstRow) {
            rows.first = std::max(rows.first, window.second);
        } else {
            rows.second = std::min(rows.second, window.first);
        }
    }
    return {rows.first, std::max(rows.first, rows.second)};
}

void NodeImgProcDeBayering::ZokParallelProcessor::scaleSharedRows() {
    if (scaledMosaic == nullptr || scaleShift == 0 || method == DebayerVerySimpleMethod) {
        return;
    }
    // The ranges scaled the rows no other range reads over the even
    // columns; here the rest, and the odd last column of those.
    Brovik::matrix<unsigned short>& plane = scaledMosaic->color(0);
    const int32_t evenCols = inputImage->cols();
    for (int32_t r = 0; r < inputImage->rows(); ++r) {
        const int32_t firstCol = scaledRows_[static_cast<size_t>(r)] != 0 ? evenCols : 0;
        SampleScaling::scaleSamples(plane.row(r) + firstCol, plane.cols() - firstCol, scaleShift);
    }
}

// The engines write their stripes' rows themselves.
ErrorValue NodeImgProcDeBayering::ZokParallelProcessor::storeStripe(int32_t, int32_t, int32_t,
                                                                    int32_t, int32_t) {
    return ErrorValue();
}

// ---- BilinearParallelProcessor ----

void NodeImgProcDeBayering::BilinearParallelProcessor::setUp(const Image* input, Image* output,
                                                             int32_t methodNumber) {
    inputImage = input;
    outputImage = output;
    debayer = node->debayerInstance.get();
    const size_t stripes = static_cast<size_t>(node->threadCount());
    if (views_.size() < stripes) {
        views_.resize(stripes);
    }
    method = methodNumber;
    requestedAlignment_ = 1;
}

ErrorValue NodeImgProcDeBayering::BilinearParallelProcessor::processStripe(int32_t firstRow,
                                                                           int32_t rows) {
    if (rows <= 0) {
        return ErrorValue();
    }
    return guardedStripe(node, false, [&] {
        // Each stripe has its own views, kept from frame to frame.
        size_t slot = 0;
        while (slot + 1 < layout_.stripes.size() && layout_.stripes[slot].firstRow != firstRow) {
            ++slot;
        }
        StripeViews& views = views_[slot];
        // A few output rows at a time: their input rows are scaled and read
        // again while they are still in the cache.
        constexpr int32_t kChunkRows = 8;
        ErrorValue result;
        for (int32_t chunk = firstRow; chunk < firstRow + rows && !result.isError();
             chunk += kChunkRows) {
            const int32_t count = std::min(kChunkRows, firstRow + rows - chunk);
            if (scaledMosaic != nullptr && scaleShift != 0) {
                Brovik::matrix<unsigned short>& plane = scaledMosaic->color(0);
                for (int32_t r = 2 * chunk; r < 2 * (chunk + count); ++r) {
                    SampleScaling::scaleSamples(plane.row(r), plane.cols(), scaleShift);
                }
            }
            const Image& in =
                mapView(views.in, *inputImage, 2 * chunk, 2 * count, 0, inputImage->cols());
            Image& out = mapView(views.out, *outputImage, chunk, count, 0, outputImage->cols());
            result =
                method == DebayerBilinear
                    ? debayer->DebayerBilinearHalf(out, in, node->colorBalanceRed,
                                                   node->colorBalanceGreen, node->colorBalanceBlue,
                                                   node->imageDataOffset)
                : method == DebayerSeparate
                    ? debayer->DebayerSeparateHalf(out, in, node->weightRedGreen,
                                                   node->alternatingWeightRedGreen)
                    : ErrorValue("internal error: debayer method is not bilinear or separate here");
        }
        views.in.clear();
        views.out.clear();
        return result;
    });
}

// ---- ScalingParallelProcessor ----

void NodeImgProcDeBayering::ScalingParallelProcessor::setUp(Image* mosaic, int shift) {
    image = mosaic;
    scaleShift = shift;
    requestedRows_ = mosaic != nullptr ? static_cast<uint32_t>(mosaic->rows()) : 0u;
    requestedAlignment_ = 1;
}

ErrorValue NodeImgProcDeBayering::ScalingParallelProcessor::processStripe(int32_t firstRow,
                                                                          int32_t rows) {
    Brovik::matrix<unsigned short>& plane = image->color(0);
    for (int32_t r = firstRow; r < firstRow + rows; ++r) {
        SampleScaling::scaleSamples(plane.row(r), plane.cols(), scaleShift);
    }
    return ErrorValue();
}

// ---- HighSpeedAParallelProcessor ----

void NodeImgProcDeBayering::HighSpeedAParallelProcessor::setUp(Image* input, Image* output,
                                                               int scaleShift) {
    inputImage = input;
    outputImage = output;
    scaledMosaic_ = scaleShift != 0 ? input : nullptr;
    scaleShift_ = scaleShift;
    requestedAlignment_ = 6;
    // Several stripes per thread, taken in turn: a thread held up by the
    // machine's other work leaves its later stripes to the others.
    setStripesPerThread(kStripesPerThread);
    if (input == nullptr) {
        return;
    }
    // One engine and one row buffer per thread, made here in the calling
    // thread and kept.
    const size_t threads = static_cast<size_t>(std::max(getNumThreads(), 1));
    const size_t wanted =
        std::max(threads, static_cast<size_t>(std::max(node->numCpuThreads.get(), 1)));
    const size_t count = std::min(wanted, static_cast<size_t>(kMaxThreads));
    while (engines.size() < count) {
        engines.push_back(std::make_unique<Debayer_HighSpeed_A>());
    }
    // Any thread may take any stripe: every engine gets its kernels here,
    // where building them may allocate.
    for (const std::unique_ptr<Debayer_HighSpeed_A>& engine : engines) {
        configure(*engine);
        engine->prepare();
    }
    rowBuffers_.resize(engines.size());
    if (scaledMosaic_ != nullptr) {
        for (std::vector<uint16_t>& buffer : rowBuffers_) {
            if (buffer.size() < static_cast<size_t>(input->cols())) {
                buffer.resize(static_cast<size_t>(input->cols()));
            }
        }
    }
}

void NodeImgProcDeBayering::HighSpeedAParallelProcessor::configure(
    Debayer_HighSpeed_A& engine) const {
    engine.setTabs(node->highSpeedTabs);
    engine.sharpness_g = std::max(static_cast<double>(node->highSpeedSharpnessG), 1.0);
    engine.sharpness_rb = std::max(static_cast<double>(node->highSpeedSharpnessRB), 1.0);
    engine.ignore_dead_pixels = 0;
}

int32_t NodeImgProcDeBayering::HighSpeedAParallelProcessor::stripeWindowRows(
    const Stripe& stripe) const {
    const int32_t totalRows = inputImage->rows();
    const int32_t above = std::min(node->highSpeedOverlapAbove(), stripe.firstRow);
    const int32_t below =
        std::min(node->highSpeedOverlapBelow(), totalRows - (stripe.firstRow + stripe.rows));
    return above + stripe.rows + below;
}

void NodeImgProcDeBayering::HighSpeedAParallelProcessor::layOutShrinkingStripes() {
    const int32_t threads = getNumThreads();
    if (threads < 2 || layout_.threads == threads) {
        // One stripe per thread: nothing to balance.
        return;
    }
    // Stripes of whole 6-row blocks, each a share of the rows left, so that
    // the last ones are short and the threads run out of work together; the
    // leftover rows of the mosaic go with the last stripe.
    constexpr int32_t kBlockRows = 6;
    constexpr int32_t kSharesPerThread = 2;
    constexpr int32_t kLeastBlocks = 2;
    const int32_t rows = layout_.rows;
    std::vector<Stripe>& stripes = layout_.stripes;
    stripes.clear();
    int32_t first = 0;
    for (int32_t left = rows / kBlockRows; left > 0;) {
        const int32_t share =
            (left + kSharesPerThread * threads - 1) / (kSharesPerThread * threads);
        const int32_t blocks = std::min(left, std::max(share, kLeastBlocks));
        Stripe stripe;
        stripe.firstRow = first * kBlockRows;
        stripe.rows = blocks * kBlockRows;
        stripes.push_back(stripe);
        first += blocks;
        left -= blocks;
    }
    const int32_t leftover = rows % kBlockRows;
    if (leftover != 0) {
        if (stripes.empty()) {
            Stripe stripe;
            stripe.rows = leftover;
            stripes.push_back(stripe);
        } else {
            stripes.back().rows += leftover;
        }
    }
    layout_.nonEmptyStripes = static_cast<int32_t>(stripes.size());
    // Every thread index needs a stripe record, if only an empty one.
    while (stripes.size() < static_cast<size_t>(threads)) {
        stripes.push_back(Stripe());
    }
}

void NodeImgProcDeBayering::HighSpeedAParallelProcessor::updateStripes() {
    StripedParallelProcessor::updateStripes();
    stripesBegun_.store(0, std::memory_order_relaxed);
    stripesFinished_.store(0, std::memory_order_relaxed);
    if (layout_.rows != shrunkRows_ || layout_.threads != shrunkStripes_) {
        // The base laid the rows out anew.
        layOutShrinkingStripes();
        shrunkRows_ = layout_.rows;
        shrunkStripes_ = layout_.threads;
    }
    if (inputImage == nullptr) {
        return;
    }
    int32_t largest = 0;
    for (const Stripe& stripe : layout_.stripes) {
        if (stripe.rows > 0) {
            largest = std::max(largest, stripeWindowRows(stripe));
        }
    }
    if (scaledMosaic_ != nullptr) {
        // Readers of every row for this run; a row no stripe reads keeps a
        // count, so that scaleSharedRows scales it.
        const int32_t total = inputImage->rows();
        if (readerRows_ < total) {
            readersLeft_ = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(total));
            readerRows_ = total;
        }
        // No thread runs yet: plain loads and stores count.
        for (int32_t r = 0; r < total; ++r) {
            readersLeft_[r].store(0, std::memory_order_relaxed);
        }
        for (const Stripe& stripe : layout_.stripes) {
            if (stripe.rows <= 0) {
                continue;
            }
            const int32_t above = std::min(node->highSpeedOverlapAbove(), stripe.firstRow);
            const int32_t end = stripe.firstRow - above + stripeWindowRows(stripe);
            for (int32_t r = stripe.firstRow - above; r < end; ++r) {
                readersLeft_[r].store(readersLeft_[r].load(std::memory_order_relaxed) + 1,
                                      std::memory_order_relaxed);
            }
        }
        for (int32_t r = 0; r < total; ++r) {
            if (readersLeft_[r].load(std::memory_order_relaxed) == 0) {
                readersLeft_[r].store(1, std::memory_order_relaxed);
            }
        }
    }
    for (const std::unique_ptr<Debayer_HighSpeed_A>& engine : engines) {
        if (engine->width() != inputImage->cols() || engine->height() < largest) {
            // A failure shows again, and is reported, when the stripe sizes it.
            static_cast<void>(engine->setSize(inputImage->cols(), largest));
        }
    }
}

ErrorValue NodeImgProcDeBayering::HighSpeedAParallelProcessor::runThread(int32_t threadIndex) {
    const ErrorValue result = forEachStripe(threadIndex, [this, threadIndex](const Stripe& stripe) {
        stripesBegun_.fetch_add(1, std::memory_order_relaxed);
        const ErrorValue done =
            processStripeWith(stripe.firstRow, stripe.rows, static_cast<size_t>(threadIndex));
        stripesFinished_.fetch_add(1, std::memory_order_release);
        return done;
    });
    if (threadIndex == 0) {
        awaitStripesInFlight();
    }
    return result;
}

void NodeImgProcDeBayering::HighSpeedAParallelProcessor::awaitStripesInFlight() const {
    // Index 0 runs in the calling thread, whose join sleeps after a short
    // spin; waking it takes longer than the short last stripes. Only a hint:
    // the join still waits for every thread, and a stripe held up longer
    // (its thread preempted on a busy machine) is waited for asleep.
    constexpr std::chrono::microseconds kLongest(300);
    const auto deadline = std::chrono::steady_clock::now() + kLongest;
    for (uint32_t i = 1; stripesFinished_.load(std::memory_order_acquire) !=
                         stripesBegun_.load(std::memory_order_acquire);
         ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= deadline) {
            return;
        }
    }
}

ErrorValue NodeImgProcDeBayering::HighSpeedAParallelProcessor::processStripe(int32_t firstRow,
                                                                             int32_t rows) {
    return processStripeWith(firstRow, rows, 0);
}

void NodeImgProcDeBayering::HighSpeedAParallelProcessor::scaleSharedRows() {
    if (scaledMosaic_ == nullptr || readersLeft_ == nullptr) {
        return;
    }
    // Rows whose last reader did not come (a failed stripe), or that no
    // stripe reads.
    Brovik::matrix<unsigned short>& plane = scaledMosaic_->color(0);
    const int32_t total = std::min(plane.rows(), readerRows_);
    for (int32_t r = 0; r < total; ++r) {
        if (readersLeft_[r].load(std::memory_order_relaxed) > 0) {
            SampleScaling::scaleSamples(plane.row(r), plane.cols(), scaleShift_);
        }
    }
}

ErrorValue NodeImgProcDeBayering::HighSpeedAParallelProcessor::processStripeWith(
    int32_t firstRow, int32_t rows, size_t engineIndex) {
    if (rows <= 0) {
        return ErrorValue();
    }
    return guardedStripe(node, false, [&]() -> ErrorValue {
        const int32_t totalRows = inputImage->rows();
        const bool last = firstRow + rows >= totalRows;
        if (firstRow % 2 != 0) {
            return ErrorValue("internal error: input stripe [%d:%d] does not start on an even line",
                              firstRow, rows);
        }
        if (firstRow % 6 != 0) {
            return ErrorValue(
                "internal error: input stripe [%d:%d] does not start on an multiple of 6 lines",
                firstRow, rows);
        }
        // The last stripe may have any height: its output ends with the image's.
        if (!last && rows % 2 != 0) {
            return ErrorValue(
                "internal error: input stripe [%d:%d] does not contain on an even number of lines",
                firstRow, rows);
        }
        if (!last && (2 * rows) % 3 != 0) {
            return ErrorValue(
                "internal error: input stripe [%d:%d] does not hit an output stripe exacly [%f:%f]",
                firstRow, rows, 2.0 * firstRow / 3.0, 2.0 * rows / 3.0);
        }
        size_t slot = 0;
        while (slot < layout_.stripes.size() && layout_.stripes[slot].firstRow != firstRow) {
            ++slot;
        }
        if (slot >= layout_.stripes.size() || engineIndex >= engines.size()) {
            return ErrorValue("failed to create Debayer_HighSpeed_A");
        }
        Debayer_HighSpeed_A& engine = *engines[engineIndex];
        const int32_t above = std::min(node->highSpeedOverlapAbove(), firstRow);
        const int32_t below =
            std::min(node->highSpeedOverlapBelow(), totalRows - (firstRow + rows));
        const int32_t windowRows = above + rows + below;
        const ErrorValue sized = engine.setSize(inputImage->cols(), windowRows);
        if (sized.isError()) {
            ErrorValue failure = sized;
            return failure.addMessage("failed to create Debayer_HighSpeed_A");
        }
        configure(engine);
        const bool scaling = scaledMosaic_ != nullptr;
        HighSpeedStripeRows window{
            inputImage->color(0), scaling ? &scaledMosaic_->color(0) : nullptr,
            scaleShift_,          firstRow - above,
            readersLeft_.get(),   scaling ? rowBuffers_[engineIndex].data() : nullptr};
        const HighSpeedResampler::RowSource source{&HighSpeedStripeRows::bring, &window};
        const int32_t outFirst = 2 * firstRow / 3;
        const int32_t outEnd = last ? outputImage->rows() : 2 * (firstRow + rows) / 3;
        // The stripe's own output rows straight into the output; rows of the
        // engine beyond them stay in the engine.
        const bool direct = aimHighSpeedOutput(engine, *outputImage, outFirst, outEnd - outFirst);
        engine.prepare();
        // The prepared tap count gives the reach k above the stripe's own rows.
        window.unread = above > 0 ? std::max(0, above - (engine.tabs - 2) / 2) : 0;
        engine.processStripe(above, rows, &source);
        engine.clearOutputTarget();
        if (!direct) {
            copyHighSpeedOutput(engine, *outputImage, 0, outFirst, outEnd - outFirst);
        }
        return ErrorValue();
    });
}
