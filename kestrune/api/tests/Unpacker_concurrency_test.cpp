/*
 * Checks that unpacking a frame across several threads gives exactly the samples of a one-thread
 * run, for each listed size, thread count and threading model. Inputs come from referenceSamples
 * and referencePack in UnpackerReference.h.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "UnpackerReference.h"
#include "api/Unpacker.h"

namespace {

std::vector<uint16_t> unpackWith(int32_t threads, const char* model,
                                 const std::vector<unsigned char>& packed, int32_t width,
                                 int32_t height) {
    ZariRarPrivate::Unpacker unpacker;
    EXPECT_FALSE(unpacker.setThreadingModel(model).isError());
    EXPECT_FALSE(unpacker.setThreadGroupId("unpacker-test").isError());
    EXPECT_FALSE(unpacker.setNumThreads(threads).isError());
    // Every element starts as 0xBEEF, above any 12-bit value, so an element that one run writes
    // and another skips makes the two outputs differ.
    std::vector<uint16_t> out(size_t(width) * height, 0xBEEF);
    // Twice: the second frame reuses the stripes.
    for (int frame = 0; frame < 2; ++frame) {
        const ZariRar::ErrorValue result =
            ZariRarPrivate::unpackRawSamples(unpacker, packed.data(), out.data(), width, height);
        EXPECT_FALSE(result.isError()) << result.getMsg();
    }
    return out;
}

TEST(UnpackerConcurrencyTest, StripedEqualsSingleThreadForEverySize) {
    struct Size {
        int32_t width;
        int32_t height;
    };
    // The sizes include frames smaller than one group of eight samples and frames that end in an
    // incomplete group, such as 98 x 70 = 6860 samples, which is 857 groups with 4 left over.
    const Size sizes[] = {{2, 2}, {6, 2}, {96, 72}, {98, 70}, {288, 162}, {1022, 14}};
    for (const Size& s : sizes) {
        const std::vector<uint16_t> samples = referenceSamples(size_t(s.width) * s.height);
        const std::vector<unsigned char> packed = referencePack(samples);
        const std::vector<uint16_t> single = unpackWith(1, "None", packed, s.width, s.height);
        for (int32_t threads : {2, 3, 4, 7, 16}) {
            for (const char* model : {"shared-pthread-pool", "pthread-pool", "native"}) {
                SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + ", " +
                             std::to_string(threads) + " threads, " + model);
                EXPECT_EQ(single, unpackWith(threads, model, packed, s.width, s.height));
            }
        }
    }
}

}  // namespace
