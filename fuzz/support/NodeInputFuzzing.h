#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/MemAllocator.h"
#include "framework/NodeImgProcMonadic.h"
#include "framework/NodeImgProcRoot.h"
#include "framework/tests/support/SourceNodes.h"
#include "support/FuzzedBytes.h"

// What the node fuzz targets share: the reader over the fuzzer's bytes, a root
// node that only holds an image, and the image and frames made from the bytes.
namespace kestrune_fuzz {

using Image = NodePortOutImg::Image;

using ImageSource = kestrune_test::ImageSource;

// Plane memory of at most 1 MiB a block: an output sized by a message (a
// canvas, a resample target, a workflow window) that is larger ends in an
// allocation failure at once instead of costing the run its time in filling
// and resampling it.
constexpr size_t kPlaneBlockCap = 1u << 20;

inline void* cappedHeap(size_t bytes) {
    return bytes > kPlaneBlockCap ? nullptr : std::malloc(bytes);
}

inline void capPlaneMemory() {
    Oxel::Memory::setHeapAllocateFunction(&cappedHeap);
}

// Three bytes give colours (below `colorCount`), rows (below `rowCount`) and
// columns (below `colCount`); the rest are the samples, two bytes each,
// repeated when short. No colours: an empty image.
inline Image imageFromBytes(FuzzedBytes& bytes, int32_t colorCount, int32_t rowCount,
                            int32_t colCount) {
    const int32_t colors = bytes.next() % colorCount;
    const int32_t rows = bytes.next() % rowCount;
    const int32_t cols = bytes.next() % colCount;
    Image image;
    if (colors == 0) {
        return image;
    }
    image = Image(colors, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    const uint8_t* samples = bytes.rest();
    const size_t available = bytes.restSize();
    size_t at = 0;
    for (int32_t c = 0; c < image.colors(); ++c) {
        for (int32_t r = 0; r < image.rows(); ++r) {
            for (int32_t x = 0; x < image.cols(); ++x) {
                unsigned short value = 0;
                if (available >= 2) {
                    value = static_cast<unsigned short>(samples[at % available] |
                                                        samples[(at + 1) % available] << 8);
                    at += 2;
                }
                image.color(c).row(r)[x] = value;
            }
        }
    }
    return image;
}

// Colours 0-4, rows 0-8, columns 0-9.
inline Image imageFromBytes(FuzzedBytes& bytes) {
    return imageFromBytes(bytes, 5, 9, 10);
}

// Colours 0-5, rows and columns 0-64.
inline Image imageUpTo64FromBytes(FuzzedBytes& bytes) {
    return imageFromBytes(bytes, 6, 65, 65);
}

// Feeds the source's image to the node and runs two frames; a refused frame
// is an answer, not a finding.
inline void processTwoFrames(NodeImgProcMonadic& node, ImageSource& source, bool sharedInput) {
    node.inPort.connect(&source.outPort);
    node.inPort.sharedInput = sharedInput;
    for (int frame = 0; frame < 2; ++frame) {
        try {
            node.process(nullptr, nullptr);
        } catch (const ErrorValue&) {
        }
    }
    node.inPort.connectedPort = nullptr;
}

}  // namespace kestrune_fuzz
