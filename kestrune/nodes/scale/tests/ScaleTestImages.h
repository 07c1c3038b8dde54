/*
 * Supplies inputs and engines for the down-sampling engine tests. Images are built from a function
 * of plane, row and column: constant, or seeded noise in which some samples are forced to 0 or
 * 65535. samples flattens an image plane by plane. allEngines returns one freshly made engine per
 * ratio, owned by the returned vector. The allocator is a single static shared by every image made
 * here.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "SarthIP/img.h"
#include "core/MemAllocator.h"
#include "nodes/scale/engines/DownSampleXtoY.h"

namespace scale_test {

using Image = Brovik::img<unsigned short>;
using Engine = DownSampleXtoYBase<unsigned short>;

// Built on the first call and shared by all images from this header.
inline const Oxel::Memory::StandardMemAllocator& heap() {
    static const Oxel::Memory::StandardMemAllocator allocator;
    return allocator;
}

// value(plane, row, column)
inline Image makeImage(int32_t planes, int32_t rows, int32_t cols,
                       const std::function<unsigned short(int32_t, int32_t, int32_t)>& value) {
    Image image(planes, rows, cols, Brovik::ImgAlignment(), heap());
    for (int32_t p = 0; p < planes; ++p) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                image.color(p)(r, c) = value(p, r, c);
            }
        }
    }
    return image;
}

inline Image constantImage(int32_t planes, int32_t rows, int32_t cols, unsigned short v) {
    return makeImage(planes, rows, cols, [v](int32_t, int32_t, int32_t) { return v; });
}

// Deterministic noise with full-range spikes, so that clamping and the limiter act.
inline Image noiseImage(int32_t planes, int32_t rows, int32_t cols, uint32_t seed = 1) {
    return makeImage(planes, rows, cols, [seed](int32_t p, int32_t r, int32_t c) {
        // The seed is scrambled first and then combined with the weighted coordinates, so
        // different seeds give different images of the same size.
        uint32_t h = seed * 2654435761u ^ static_cast<uint32_t>(p * 7919 + r * 104729 + c * 31);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        // About one hash in eleven becomes a spike, full white or black depending on bit 8.
        if (h % 11 == 0) {
            return static_cast<unsigned short>((h >> 8) % 2 ? 65535 : 0);
        }
        // All other samples take the top 16 bits.
        return static_cast<unsigned short>(h >> 16);
    });
}

// Reads row pointers through color(p), taking cols() values per row, so any stride beyond the
// width is skipped.
inline std::vector<unsigned short> samples(const Image& image) {
    std::vector<unsigned short> all;
    for (int32_t p = 0; p < image.colors(); ++p) {
        for (int32_t r = 0; r < image.rows(); ++r) {
            const unsigned short* row = image.color(p).row(r);
            all.insert(all.end(), row, row + image.cols());
        }
    }
    return all;
}

// One engine of every ratio, in the order of the downscale node's table.
inline std::vector<std::unique_ptr<Engine>> allEngines() {
    // Each engine is newly allocated and owned by the vector, so callers get independent
    // instances.
    std::vector<std::unique_ptr<Engine>> engines;
    engines.push_back(std::make_unique<DownSample1to1>());
    engines.push_back(std::make_unique<DownSample3to2>());
    engines.push_back(std::make_unique<DownSample7to5>());
    engines.push_back(std::make_unique<DownSample45to32>());
    engines.push_back(std::make_unique<DownSample5to4>());
    engines.push_back(std::make_unique<DownSample2to1>());
    engines.push_back(std::make_unique<DownSample3to1>());
    engines.push_back(std::make_unique<DownSample15to4>());
    engines.push_back(std::make_unique<DownSample8to5>());
    engines.push_back(std::make_unique<DownSample5to3>());
    engines.push_back(std::make_unique<DownSample7to4>());
    engines.push_back(std::make_unique<DownSample16to9>());
    engines.push_back(std::make_unique<DownSample9to5>());
    return engines;
}

}  // namespace scale_test
