#include "nodes/bayer/SampleScaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Every sample value, at an odd count and an odd start so that both the
// vector bodies and the scalar ends run, against the saturating product,
// with and without the widest vectors.
TEST(SampleScaling, EverySampleSaturatesAtTheTop) {
    struct Case {
        int depth;
        int shift;
        uint32_t factor;
    };
    const Case cases[] = {{12, 4, 16}, {14, 2, 4}, {16, 0, 1}, {10, 0, 1}};
    struct WideVectors {
        ~WideVectors() { SampleScaling::allowWideVectors(true); }
    } restore;
    for (const bool wide : {true, false}) {
        SampleScaling::allowWideVectors(wide);
        for (const Case& c : cases) {
            ASSERT_EQ(SampleScaling::scaleShiftOf(c.depth), c.shift) << c.depth;
            std::vector<uint16_t> samples(65536 + 3);
            for (size_t i = 0; i < 65536; ++i) {
                samples[i + 1] = static_cast<uint16_t>(i);
            }
            samples[0] = samples[65537] = samples[65538] = 4097;
            SampleScaling::scaleSamples(samples.data() + 1, 65536 + 1, c.shift);
            EXPECT_EQ(samples[0], 4097) << "the sample before the range stays";
            for (uint32_t value = 0; value < 65536; ++value) {
                const uint32_t expected = std::min(value * c.factor, 65535u);
                ASSERT_EQ(samples[value + 1], expected) << c.depth << " " << value;
            }
            EXPECT_EQ(samples[65537], std::min(4097u * c.factor, 65535u));
            EXPECT_EQ(samples[65538], 4097) << "the sample after the range stays";
        }
    }
}

}  // namespace
