/*
 * Shrinks a mosaic by the proxy factor f while keeping its Bayer phase. Each output 2x2 cell comes
 * from one input block of 2f x 2f. Method 0 copies the block's first cell, and method 1 averages
 * the f x f same-colour samples of each phase. An odd last column or row is then copied from the
 * one two before it. Errors are logged and rethrown with the node id.
 */
#include "nodes/bayer/BayerProxyCpuNode.h"

#include <algorithm>

const char* const BayerProxyCpuNode::kType = "BayerProxy";

BayerProxyCpuNode::BayerProxyCpuNode(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true),
      BayerProxyNodeBase(parameters, id) {}

void BayerProxyCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        const Image& in = inPort.getData();
        const int32_t f = factor;
        const int32_t rows = in.colors() > 0 ? in.rows() : 0;
        const int32_t cols = in.colors() > 0 ? in.cols() : 0;
        // Example: 4000 x 3000 with factor 3 gives 1333 x 1000, and the leftover input rows and
        // columns are never read.
        const int32_t outRows = rows / f;
        const int32_t outCols = cols / f;
        if (method == 2) {
            throw ErrorValue("method filter not yet implemented");
        }
        if (method != 0 && method != 1) {
            throw ErrorValue("internal error: invalid method %d", method);
        }
        // Every later Bayer node needs a whole cell; below that the frame, not
        // the reduced mosaic it leaves, is what the caller can change.
        if (outRows < 2 || outCols < 2) {
            const long long needed = 2LL * f;
            throw ErrorValue(
                "a frame of %d x %d (width x height) is too small for proxy factor %d, which "
                "needs at least %lld x %lld to keep one 2 x 2 Bayer cell",
                cols, rows, f, needed, needed);
        }
        Image& out = produceImage(outPort, 1, outRows, outCols);
        const Brovik::matrix<unsigned short>& from = in.color(0);
        Brovik::matrix<unsigned short>& to = out.color(0);
        const int64_t n = static_cast<int64_t>(f) * f;
        const bool powerOfTwo = (n & (n - 1)) == 0;
        int shift = 0;
        // shift ends as the smallest value with 2^shift >= n. When n is a power of two (for
        // example f 4, n 16, shift 4), the mean is taken by shifting; otherwise it is a division.
        while ((int64_t{1} << shift) < n) {
            ++shift;
        }
        // Only whole cells are filled here. oy and ox step by 2 and stop before an odd last row or
        // column, which the copies below fill.
        for (int32_t oy = 0; oy + 1 < outRows; oy += 2) {
            for (int32_t ox = 0; ox + 1 < outCols; ox += 2) {
                const int64_t iy = static_cast<int64_t>(oy) * f;
                const int64_t ix = static_cast<int64_t>(ox) * f;
                for (int p = 0; p < 2; ++p) {
                    for (int q = 0; q < 2; ++q) {
                        if (method == 0) {
                            to(oy + p, ox + q) =
                                from(static_cast<int32_t>(iy + p), static_cast<int32_t>(ix + q));
                            continue;
                        }
                        uint64_t sum = 0;
                        for (int32_t a = 0; a < f; ++a) {
                            const unsigned short* row =
                                from.row(static_cast<int32_t>(iy + 2 * a + p));
                            for (int32_t b = 0; b < f; ++b) {
                                sum += row[ix + 2 * b + q];
                            }
                        }
                        // The mean of 16-bit samples is at most 65535, so it fits an unsigned
                        // short.
                        to(oy + p, ox + q) = static_cast<unsigned short>(
                            powerOfTwo ? (sum >> shift) : (sum / static_cast<uint64_t>(n)));
                    }
                }
            }
        }
        // An odd last column or row (of at least three) takes the values of
        // the one two before it, of the same phase.
        if (outCols % 2 == 1) {
            for (int32_t y = 0; y < (outRows & ~1); ++y) {
                // Example: with outCols 5, column 2 is copied to column 4, which has the same
                // phase. Only the even number of rows the cell loop filled is covered here.
                to(y, outCols - 1) = to(y, outCols - 3);
            }
        }
        if (outRows % 2 == 1) {
            // This runs after the column copy and over every column, so the corner takes the value
            // just copied into row outRows - 3.
            for (int32_t x = 0; x < outCols; ++x) {
                to(outRows - 1, x) = to(outRows - 3, x);
            }
        }
        outPort.setMetaData(inPort.getMetaData());
    } catch (const ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}
