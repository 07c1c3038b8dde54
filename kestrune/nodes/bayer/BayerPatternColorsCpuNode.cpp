/*
 * Splits a one-plane mosaic into three planes by filter colour. Each sample is copied to the plane
 * bayerColorIndex gives for its position, and zero goes to the other two planes. An invalid
 * pattern throws during the lookup, before any output is made. Every ErrorValue is logged and
 * rethrown with the node id.
 */
#include "nodes/bayer/BayerPatternColorsCpuNode.h"

#include "nodes/bayer/BayerPattern.h"

const char* const BayerPatternColorsCpuNode::kType = "BayerPatternColors";

BayerPatternColorsCpuNode::BayerPatternColorsCpuNode(const ElementIdHashedString& id,
                                                     const Brovik::ImgAlignment& alignment,
                                                     Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true),
      BayerPatternColorsNodeBase(parameters, id) {}

void BayerPatternColorsCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        const Image& in = inPort.getData();
        // An input with no colour planes yields an empty output of 0 x 0.
        const int32_t rows = in.colors() > 0 ? in.rows() : 0;
        const int32_t cols = in.colors() > 0 ? in.cols() : 0;
        int planeAt[4];
        for (int p = 0; p < 4; ++p) {
            // p & 1 is the column and p >> 1 the row, so planeAt is indexed like the pattern
            // letters. This way the lookup runs four times per frame rather than once per pixel.
            planeAt[p] = bayerColorIndex(pattern, p & 1, p >> 1);
        }
        Image& out = produceImage(outPort, 3, rows, cols);
        for (int32_t y = 0; y < rows; ++y) {
            const unsigned short* from = in.color(0).row(y);
            unsigned short* to[3] = {out.color(0).row(y), out.color(1).row(y), out.color(2).row(y)};
            for (int32_t x = 0; x < cols; ++x) {
                const int plane = planeAt[2 * (y & 1) + (x & 1)];
                to[0][x] = 0;
                to[1][x] = 0;
                to[2][x] = 0;
                to[plane][x] = from[x];
            }
        }
        outPort.setMetaData(inPort.getMetaData());
    } catch (const ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}
