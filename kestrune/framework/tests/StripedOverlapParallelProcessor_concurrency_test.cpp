/*
 * Checks StripedOverlapParallelProcessor under real threading models. A mosaic filter run in
 * overlapping stripes must produce the same image as a one-thread run, across several overlaps,
 * heights, models and thread counts. A probe checks that every stripe's load hook ends, in the
 * caller, before any stripe is processed. Each processor runs two frames, so the second reuses the
 * per-thread window images that loadStripe resizes and processStripe reads.
 */
#include "framework/StripedOverlapParallelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/MemAllocator.h"
#include "SarthIP/img.h"

namespace {

using Image = Brovik::img<unsigned short>;

constexpr int32_t kColumns = 23;

// Fills a one-channel image from a fixed linear congruential sequence, so two calls with the same
// row count give identical images and both runs start from the same data.
Image testImage(int32_t rows) {
    Image image(1, rows, kColumns, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    uint32_t state = 99991;
    for (int32_t r = 0; r < rows; ++r) {
        unsigned short* row = image.color(0).row(r);
        for (int32_t x = 0; x < kColumns; ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = static_cast<unsigned short>(state >> 16);
        }
    }
    return image;
}

// Flattens all rows into one vector so whole images compare with a single EXPECT_EQ.
std::vector<unsigned short> samples(const Image& image) {
    std::vector<unsigned short> all;
    for (int32_t r = 0; r < image.rows(); ++r) {
        const unsigned short* row = image.color(0).row(r);
        all.insert(all.end(), row, row + kColumns);
    }
    return all;
}

// An in-place filter over a Bayer-like mosaic: each output row mixes the rows
// two above and below it (the same colour rows) inside its window copy, with
// a term that depends on the row's phase in the window. It equals the
// whole-image result only when every window holds the context that the image
// has and starts on the image's row phase.
class MosaicFilter : public StripedOverlapParallelProcessor {
public:
    MosaicFilter(Image& image, int32_t overlap) : image_(image) {
        requestedRows_ = static_cast<uint32_t>(image.rows());
        requestedOverlap_ = overlap;
        // Alignment 2 matches the filter's two-row phase, keeping stripe starts on even image
        // rows.
        requestedAlignment_ = 2;
    }

    ErrorValue loadStripe(int32_t first, int32_t rows, int32_t before, int32_t after,
                          int32_t thread) override {
        // An empty stripe gets no window and no copy.
        if (rows < 1) {
            return ErrorValue();
        }
        // Each thread index owns one window of before + rows + after rows, copied from the image
        // starting before rows above first.
        Image& window = threadImages_[static_cast<size_t>(thread)];
        try {
            window.resize(1, before + rows + after, kColumns, Brovik::ImgAlignment(),
                          Oxel::Memory::StandardMemAllocator());
        } catch (const ErrorValue& failure) {
            return failure;
        }
        for (int32_t w = 0; w < window.rows(); ++w) {
            std::copy_n(image_.color(0).row(first - before + w), kColumns, window.color(0).row(w));
        }
        return ErrorValue();
    }

    ErrorValue processStripe(int32_t first, int32_t rows, int32_t before, int32_t,
                             int32_t thread) override {
        const Image& window = threadImages_[static_cast<size_t>(thread)];
        // Rows two away are clamped to the window edge. The result therefore matches the
        // whole-image run only where the window carries at least two context rows or its edge is
        // the image edge.
        const int32_t last = window.rows() - 1;
        for (int32_t w = before; w < before + rows; ++w) {
            const unsigned short* above = window.color(0).row(std::max(w - 2, 0));
            const unsigned short* centre = window.color(0).row(w);
            const unsigned short* below = window.color(0).row(std::min(w + 2, last));
            // Results go straight into the shared image while other threads may still run. This is
            // sound only because every window was copied during loading, before any stripe is
            // processed.
            unsigned short* out = image_.color(0).row(first + w - before);
            // The weight depends on w's parity inside the window, and image row = first - before +
            // w. With first and before both even (alignment 2, even overlap), w and the image row
            // share a parity. For example, first 2 and before 2 make w = 2 image row 2, weight 3.
            const uint32_t phase = w % 2 == 0 ? 3 : 1;
            for (int32_t x = 0; x < kColumns; ++x) {
                out[x] = static_cast<unsigned short>((above[x] + phase * centre[x] + below[x]) /
                                                     (phase + 2));
            }
        }
        return ErrorValue();
    }

    // Nothing to store: processStripe already wrote into the image.
    ErrorValue storeStripe(int32_t, int32_t, int32_t, int32_t, int32_t) override {
        return ErrorValue();
    }

private:
    Image& image_;
};

// Two frames each, so the second one reuses the working images of the first.
TEST(StripedOverlapParallelProcessorConcurrencyTest, StripedRunsEqualTheSingleThreadRun) {
    for (const int32_t overlap : {2, 4}) {
        for (const int32_t rows : {2, 5, 8, 13, 40}) {
            Image whole = testImage(rows);
            MosaicFilter single(whole, overlap);
            ASSERT_FALSE(single.setNumThreads(1).isError());
            // The reference filters the same image twice in place, matching the two striped runs
            // below.
            ASSERT_FALSE(single.run().isError());
            ASSERT_FALSE(single.run().isError());
            const std::vector<unsigned short> expected = samples(whole);
            for (const char* model : {"native", "pthread-pool", "shared-pthread-pool", "Boost"}) {
                // Thread counts up to 8 exceed the row count of the short images, so some stripes
                // are empty.
                for (int32_t threads = 2; threads <= 8; ++threads) {
                    Image image = testImage(rows);
                    MosaicFilter striped(image, overlap);
                    ASSERT_FALSE(striped.setThreadingModel(model).isError());
                    ASSERT_FALSE(striped.setThreadGroupId("mosaic").isError());
                    ASSERT_FALSE(striped.setNumThreads(threads).isError());
                    ASSERT_FALSE(striped.run().isError());
                    ASSERT_FALSE(striped.run().isError());
                    EXPECT_EQ(samples(image), expected)
                        << model << ", overlap " << overlap << ", " << rows << " rows, " << threads
                        << " threads";
                }
            }
        }
    }
}

// Preparation runs in the calling thread and ends before any stripe starts;
// the stripes after the first run on other threads.
class OrderProbe : public StripedOverlapParallelProcessor {
public:
    // 64 rows over 6 threads leave every stripe non-empty, so each index runs both hooks and fills
    // its slot.
    OrderProbe() { requestedRows_ = 64; }
    ErrorValue loadStripe(int32_t, int32_t, int32_t, int32_t, int32_t thread) override {
        // A shared atomic counter stamps every hook call. Preparation came first when the latest
        // load stamp is below the earliest process stamp.
        loads_[static_cast<size_t>(thread)] = ++clock_;
        EXPECT_EQ(std::this_thread::get_id(), caller_);
        return ErrorValue();
    }
    ErrorValue processStripe(int32_t, int32_t, int32_t, int32_t, int32_t thread) override {
        processes_[static_cast<size_t>(thread)] = ++clock_;
        // In the pool models the caller runs stripe 0 itself.
        return thread != 0 && std::this_thread::get_id() == caller_
                   ? ErrorValue("stripe in the caller")
                   : ErrorValue();
    }
    ErrorValue storeStripe(int32_t, int32_t, int32_t, int32_t, int32_t) override {
        return ErrorValue();
    }
    bool preparedFirst() const {
        return *std::max_element(loads_.begin(), loads_.end()) <
               *std::min_element(processes_.begin(), processes_.end());
    }

private:
    std::thread::id caller_ = std::this_thread::get_id();
    std::atomic<int> clock_{0};
    std::vector<int> loads_ = std::vector<int>(6);
    std::vector<int> processes_ = std::vector<int>(6);
};

TEST(StripedOverlapParallelProcessorConcurrencyTest, PreparationEndsBeforeAnyStripeStarts) {
    for (const char* model : {"native", "pthread-pool", "shared-pthread-pool", "Boost"}) {
        OrderProbe probe;
        ASSERT_FALSE(probe.setThreadingModel(model).isError());
        ASSERT_FALSE(probe.setThreadGroupId("order").isError());
        ASSERT_FALSE(probe.setNumThreads(6).isError());
        // Each run overwrites the stamps, so all twenty rounds are checked separately for
        // reordering.
        for (int round = 0; round < 20; ++round) {
            ASSERT_FALSE(probe.run().isError()) << model;
            EXPECT_TRUE(probe.preparedFirst()) << model;
        }
    }
}

}  // namespace
