/*
 * Implements the CPU colour-matrix nodes. Each applies a 3 x 3 matrix to planes 0..2 around the
 * data offset and copies any further planes unchanged. The fixed, saturation and adaptive nodes
 * hand their parameters to a striped worker, whose processStripe runs matrix_rows::apply row by
 * row. The saturation node recomputes its matrix only after a change, and an identity matrix skips
 * the worker with a plain copy. The adaptive gain-offset node works on a single thread, blending
 * the matrix result with the input per pixel by a saturation weight, in 12-bit fixed point or in
 * floating point.
 */
#include "nodes/color/ColorMatrixCpuNodes.h"

#include <algorithm>

#include "nodes/color/ColorArithmetic.h"
#include "nodes/color/MatrixRows.h"

namespace {

using Image = NodeImgProc::Image;

struct RowRange {
    int32_t first;
    int32_t end;
};

// Clips a stripe to [0, rowCount). For example, a 64-row stripe from row 960 of a 1000-row image
// covers only rows 960..999, and a negative start begins at row 0.
RowRange clampedRows(int32_t firstRow, int32_t rows, int32_t rowCount) {
    return RowRange{std::max(firstRow, 0), std::min(firstRow + rows, rowCount)};
}

using matrix_rows::RgbOutRow;
using matrix_rows::RgbRow;

RgbRow inputRow(const Image& image, int32_t row) {
    return RgbRow{image.color(0).row(row), image.color(1).row(row), image.color(2).row(row)};
}
RgbOutRow outputRow(Image& image, int32_t row) {
    return RgbOutRow{image.color(0).row(row), image.color(1).row(row), image.color(2).row(row)};
}

}  // namespace

// This runs before produceOutput, so an image with fewer than three planes fails the frame before
// any output is made.
void requireThreeColors(const Image& image) {
    if (image.colors() < 3) {
        throw ErrorValue("Minimum 3 color channels required (input image has only %d)",
                         image.colors());
    }
}

ErrorValue MatrixStripeWorker::processStripe(int32_t firstRow, int32_t rows) {
    const RowRange range = clampedRows(firstRow, rows, rowCount);
    const int32_t cols = input->cols();
    // computeColors sets the worker's fields before run, so every stripe uses the same offset and
    // matrix.
    matrix_rows::Matrix rowMatrix;
    rowMatrix.offset = offset;
    rowMatrix.m = matrix;
    for (int32_t y = range.first; y < range.end; ++y) {
        matrix_rows::apply(rowMatrix, inputRow(*input, y), outputRow(*output, y), cols);
    }
    return ErrorValue();
}

const char* const ColorMatrixCpuNode::kType = "ColorMatrix";

ColorMatrixCpuNode::ColorMatrixCpuNode(const ElementIdHashedString& id,
                                       const Brovik::ImgAlignment& alignment,
                                       Oxel::Memory::MemAllocator* allocator)
    : ThreadedColorCpuNode(id, alignment, allocator), ColorMatrixNodeBase(parameters, id) {
    splitRowsWith(worker_);
}

void ColorMatrixCpuNode::computeColors() {
    requireThreadingModel();
    const Image& in = inPort.getData();
    requireThreeColors(in);
    Image& out = produceOutput();
    // An identity matrix leaves every plane as it is, so all planes are copied and the worker is
    // not run.
    if (isIdentity(matrix())) {
        copyPlanesFrom(0, in, out);
        return;
    }
    debug("ColorMatrixCpuNode processing %dx%dx%d  data offset %d", in.colors(), in.rows(),
          in.cols(), imageDataOffset.get());
    worker_.input = &in;
    worker_.output = &out;
    worker_.rowCount = in.rows();
    worker_.offset = imageDataOffset;
    worker_.matrix = matrix();
    // The worker splits these rows into stripes, and processStripe clips each stripe to rowCount.
    worker_.setNumRows(static_cast<uint32_t>(in.rows()));
    runWorker(worker_);
    // The matrix does not touch planes 3 and up, so they are copied as they are.
    copyPlanesFrom(3, in, out);
}

const char* const SaturationColorMatrixCpuNode::kType = "SaturationMatrix";

SaturationColorMatrixCpuNode::SaturationColorMatrixCpuNode(const ElementIdHashedString& id,
                                                           const Brovik::ImgAlignment& alignment,
                                                           Oxel::Memory::MemAllocator* allocator)
    : ThreadedColorCpuNode(id, alignment, allocator),
      SaturationColorMatrixNodeBase(parameters, id) {
    splitRowsWith(worker_);
}

void SaturationColorMatrixCpuNode::computeColors() {
    requireThreadingModel();
    // The saturation matrix is recomputed only while matrixChanged is set, and the flag is then
    // cleared, so unchanged frames reuse the last matrix.
    if (matrixChanged) {
        static_cast<void>(computeSaturationMatrix());
        matrixChanged = false;
    }
    const Image& in = inPort.getData();
    requireThreeColors(in);
    Image& out = produceOutput();
    if (isIdentity(saturationMatrix)) {
        copyPlanesFrom(0, in, out);
        return;
    }
    debug("SaturationColorMatrixCpuNode processing %dx%dx%d  data offset %d", in.colors(),
          in.rows(), in.cols(), imageDataOffset.get());
    worker_.input = &in;
    worker_.output = &out;
    worker_.rowCount = in.rows();
    worker_.offset = imageDataOffset;
    worker_.matrix = saturationMatrix;
    worker_.setNumRows(static_cast<uint32_t>(in.rows()));
    runWorker(worker_);
    copyPlanesFrom(3, in, out);
}

const char* const AdaptiveColorMatrixCpuNode::kType = "ColorMatrixAdaptive";

AdaptiveColorMatrixCpuNode::AdaptiveColorMatrixCpuNode(const ElementIdHashedString& id,
                                                       const Brovik::ImgAlignment& alignment,
                                                       Oxel::Memory::MemAllocator* allocator)
    : ThreadedColorCpuNode(id, alignment, allocator), AdaptiveColorMatrixNodeBase(parameters, id) {
    splitRowsWith(worker_);
}

ErrorValue AdaptiveColorMatrixCpuNode::ParallelProcessor::processStripe(int32_t firstRow,
                                                                        int32_t rows) {
    const RowRange range = clampedRows(firstRow, rows, rowCount);
    const int32_t cols = input->cols();
    matrix_rows::AdaptiveMatrix rowMatrix;
    rowMatrix.offset = offset;
    rowMatrix.low = lowThreshold;
    rowMatrix.high = highThreshold;
    rowMatrix.negativeGain = negativeValueGain;
    rowMatrix.m = matrix;
    for (int32_t y = range.first; y < range.end; ++y) {
        matrix_rows::apply(rowMatrix, inputRow(*input, y), outputRow(*output, y), cols);
    }
    return ErrorValue();
}

void AdaptiveColorMatrixCpuNode::computeColors() {
    requireThreadingModel();
    const Image& in = inPort.getData();
    requireThreeColors(in);
    // Unlike the fixed and saturation nodes, this node has no identity shortcut: the worker runs
    // on every frame.
    Image& out = produceOutput();
    debug("AdaptiveColorMatrixCpuNode processing %dx%dx%d", in.colors(), in.rows(), in.cols());
    worker_.input = &in;
    worker_.output = &out;
    worker_.rowCount = in.rows();
    worker_.lowThreshold = lowThreshold;
    worker_.highThreshold = highThreshold;
    worker_.offset = imageDataOffset;
    worker_.negativeValueGain = negativeValueGain;
    worker_.matrix = matrix();
    worker_.setNumRows(static_cast<uint32_t>(in.rows()));
    runWorker(worker_);
    // Differing first-plane data means the output is a new image rather than the input's own
    // planes.
    if (!sharesPlanes(in, out)) {
        debug("Processing copyOnWrite");
    }
    copyPlanesFrom(3, in, out);
}

const char* const AdaptiveColorMatrixGainOffsCpuNode::kType = "ColorMatrixAdaptiveGainOffs";

AdaptiveColorMatrixGainOffsCpuNode::AdaptiveColorMatrixGainOffsCpuNode(
    const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
    Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), AdaptiveColorMatrixGainOffsNodeBase(parameters, id) {}

// This node does not split rows over threads. Rows are processed in order on the calling thread,
// and no threading model is required.
void AdaptiveColorMatrixGainOffsCpuNode::computeColors() {
    const Image& in = inPort.getData();
    requireThreeColors(in);
    Image& out = produceOutput();
    debug("AdaptiveColorMatrixGainOffsCpuNode processing %dx%dx%d", in.colors(), in.rows(),
          in.cols());
    // Only 0 (fixed point) and 1 (floating point) are accepted. Any other value fails the frame
    // after the output has already been produced.
    const int32_t chosen = algorithm;
    if (chosen != 0 && chosen != 1) {
        throw ErrorValue("invalid algorithm %d", chosen);
    }
    const ColorMatrix3& m = matrix();
    // The offset is kept both as an integer code, added back in the fixed-point store, and as a
    // double, used for the subtraction and the floating-point store.
    const int32_t offsetCode = imageDataOffset;
    const double o = offsetCode;
    const double gainValue = gain;
    const double offsValue = offs;
    const double low = lowThreshold;
    const double high = highThreshold;
    const int32_t cols = in.cols();
    for (int32_t y = 0; y < in.rows(); ++y) {
        const RgbRow source = inputRow(in, y);
        const RgbOutRow target = outputRow(out, y);
        for (int32_t x = 0; x < cols; ++x) {
            const double v[3] = {source.r[x] - o, source.g[x] - o, source.b[x] - o};
            double c[3];
            for (size_t i = 0; i < 3; ++i) {
                // Applies matrix row i to the offset-free sample; the offset is added back only
                // when the result is stored.
                c[i] = (m[i][1] * v[1] + m[i][0] * v[0]) + m[i][2] * v[2];
            }
            unsigned short* targets[3] = {target.r + x, target.g + x, target.b + x};
            if (chosen == 0) {
                // Samples reduced to 12 bits, the weight in 1/4096 steps; the
                // products are formed in 64 bits so that no input overflows.
                const int64_t ri = truncateToInt32(v[0]) >> 4;
                const int64_t gi = truncateToInt32(v[1]) >> 4;
                const int64_t bi = truncateToInt32(v[2]) >> 4;
                // s is the sum of the squared pairwise differences of the 12-bit samples. For
                // r=100, g=40, b=40 it is 3600+3600+0=7200, and a grey pixel gives 0.
                const int64_t s =
                    (ri - gi) * (ri - gi) + (ri - bi) * (ri - bi) + (bi - gi) * (bi - gi);
                // s times gain is divided by 512, reduced by offs, then clamped to 0..4095. With
                // gain 1 and offs 0, s=7200 gives u=14 and w=14.
                const int32_t u = truncateToInt32(static_cast<double>(s) * gainValue) >> 9;
                const int32_t w = std::min(4095, std::max(0, truncateToInt32(u - offsValue)));
                for (size_t i = 0; i < 3; ++i) {
                    // w, in 4096ths, weights the offset-free input against the matrix result: w=0
                    // gives the pure matrix output and w=4095 gives almost the input. The >>12
                    // then removes the 4096 scale.
                    const int64_t weighted = truncateToInt32((4096 - w) * c[i] + w * v[i]) >> 12;
                    *targets[i] = clampTo16(weighted + offsetCode);
                }
            } else {
                // The floating-point path weights the other way round: t multiplies the input and
                // 1 − t the matrix result, with t taken from the pixel's saturation and the low
                // and high thresholds.
                const double t = adaptiveWeight(saturationOf(v[0], v[1], v[2]), low, high);
                for (size_t i = 0; i < 3; ++i) {
                    *targets[i] = roundTo16(t * v[i] + (1.0 - t) * c[i] + o);
                }
            }
        }
    }
    copyPlanesFrom(3, in, out);
}
