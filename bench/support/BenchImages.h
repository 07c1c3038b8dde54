#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "SarthIP/img.h"
#include "core/MemAllocator.h"

// Test pictures shared by the benches.
namespace kestrune_bench {

// Smooth colour gradients with noise, sampled through a GRBG filter: 12-bit
// values times `scale`, row after row.
inline std::vector<uint16_t> grbgMosaic(int32_t width, int32_t height, int scale) {
    std::vector<uint16_t> samples(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::mt19937 generator(2880);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            const bool green = ((r ^ c) & 1) == 0;
            const int base = green ? 1500 + (r + c) / 3 : ((r & 1) ? 900 + c / 4 : 2200 - r / 2);
            const int value = std::clamp(base + noise(generator), 0, 4095);
            samples[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] =
                static_cast<uint16_t>(value * scale);
        }
    }
    return samples;
}

// The same mosaic as the one plane of an image.
inline Brovik::img<unsigned short> grbgMosaicImage(int32_t width, int32_t height, int scale,
                                                   const Oxel::Memory::MemAllocator& allocator) {
    const std::vector<uint16_t> samples = grbgMosaic(width, height, scale);
    Brovik::img<unsigned short> image(1, height, width, Brovik::ImgAlignment(), allocator);
    for (int32_t r = 0; r < height; ++r) {
        std::copy_n(samples.data() + static_cast<size_t>(r) * static_cast<size_t>(width), width,
                    image.color(0).row(r));
    }
    return image;
}

// A smooth picture with some noise, as a camera gives, in every plane.
inline Brovik::img<unsigned short> noisyGradientImage(int32_t planes, int32_t height, int32_t width,
                                                      const Oxel::Memory::MemAllocator& allocator) {
    Brovik::img<unsigned short> image(planes, height, width, Brovik::ImgAlignment(), allocator);
    uint32_t h = 12345;
    for (int32_t p = 0; p < planes; ++p) {
        for (int32_t r = 0; r < height; ++r) {
            unsigned short* row = image.color(p).row(r);
            for (int32_t c = 0; c < width; ++c) {
                h = h * 1664525u + 1013904223u;
                row[c] =
                    static_cast<unsigned short>(((r * 23 + c * 17 + p * 5000) % 50000) + (h >> 22));
            }
        }
    }
    return image;
}

}  // namespace kestrune_bench
