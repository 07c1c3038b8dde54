/*
 * Helpers that build and compare unsigned 16-bit test images. Every image is allocated through one
 * static allocator. Work images carry the same mosaic in all three planes, and samePlanes and
 * isFlat compare sample by sample.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <random>

#include "SarthIP/img.h"
#include "core/MemAllocator.h"

namespace bayer_test {

using Image = Brovik::img<unsigned short>;

// This is a function-local static, so one allocator serves every image made in the test run.
inline const Oxel::Memory::MemAllocator& heap() {
    static const Oxel::Memory::StandardMemAllocator allocator;
    return allocator;
}

inline Image makeImage(int32_t colors, int32_t rows, int32_t cols) {
    return Image(colors, rows, cols, Brovik::ImgAlignment(), heap());
}

// Every plane of the image gets value(r, c).
inline void fillAll(Image& image, const std::function<uint16_t(int32_t, int32_t)>& value) {
    for (int32_t k = 0; k < image.colors(); ++k) {
        for (int32_t r = 0; r < image.rows(); ++r) {
            for (int32_t c = 0; c < image.cols(); ++c) {
                image.color(k)(r, c) = value(r, c);
            }
        }
    }
}

// A work image whose planes all hold the mosaic, as the full-size methods get it.
inline Image workImage(int32_t rows, int32_t cols,
                       const std::function<uint16_t(int32_t, int32_t)>& value) {
    // Three planes, each filled with the same value(r, c), so any plane can be read as the mosaic.
    Image image = makeImage(3, rows, cols);
    fillAll(image, value);
    return image;
}

inline Image flatWork(int32_t rows, int32_t cols, uint16_t value) {
    return workImage(rows, cols, [value](int32_t, int32_t) { return value; });
}

// Draws uniform samples in 0..maximum inclusive from a Mersenne Twister seeded with seed, so the
// same seed always gives the same image. Plane 0 is filled row by row first, then copied to planes
// 1 and 2.
inline Image randomWork(int32_t rows, int32_t cols, uint32_t seed, uint16_t maximum = 65535) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> sample(0, maximum);
    Image image = makeImage(3, rows, cols);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            image.color(0)(r, c) = static_cast<uint16_t>(sample(generator));
        }
    }
    for (int32_t k = 1; k < 3; ++k) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                image.color(k)(r, c) = image.color(0)(r, c);
            }
        }
    }
    return image;
}

inline bool samePlanes(const Image& a, const Image& b) {
    // Images of different shape compare unequal before any sample is read.
    if (a.colors() != b.colors() || a.rows() != b.rows() || a.cols() != b.cols()) {
        return false;
    }
    for (int32_t k = 0; k < a.colors(); ++k) {
        for (int32_t r = 0; r < a.rows(); ++r) {
            for (int32_t c = 0; c < a.cols(); ++c) {
                if (a.color(k)(r, c) != b.color(k)(r, c)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Copies samples into a new image of the same shape.
inline Image copyOf(const Image& source) {
    // The copy gets the source's own shape, so the copy call sees matching planes.
    Image copy = makeImage(source.colors(), source.rows(), source.cols());
    copy.copy(source);
    return copy;
}

// True when every sample of the first `colors` planes equals value.
inline bool isFlat(const Image& image, uint16_t value, int32_t colors = 3) {
    // Only the first `colors` planes are read, so the image must have at least that many.
    for (int32_t k = 0; k < colors; ++k) {
        for (int32_t r = 0; r < image.rows(); ++r) {
            for (int32_t c = 0; c < image.cols(); ++c) {
                if (image.color(k)(r, c) != value) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace bayer_test
