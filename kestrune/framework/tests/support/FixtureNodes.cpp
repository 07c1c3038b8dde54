/*
 * Implements the CPU fixture nodes and the image helpers. Each node counts its compute calls and
 * passes each output sample through limited, so results are rounded and kept within 16 bits. Gain
 * writes into an output produced like its input. Source fills a new three-colour image of its own
 * size. Sum checks that both inputs have the same size before adding them and merging their
 * metadata.
 */
#include "framework/tests/support/FixtureNodes.h"

#include <algorithm>
#include <cmath>

#include "core/MemAllocator.h"

namespace kestrune_test {

namespace {
// Rounds, then clamps to 0..65535: 80000.0 gives 65535, -3.6 gives 0 and 1.5 gives 2.
unsigned short limited(double sample) {
    return static_cast<unsigned short>(std::min(65535.0, std::max(0.0, std::round(sample))));
}
}  // namespace

Image makeImage(int32_t rows, int32_t columns, unsigned short value) {
    Image image(3, rows, columns, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (Brovik::matrix<unsigned short>& plane : image.planes()) {
        plane.fill(value);
    }
    return image;
}

// Only the first cols() samples of each row are examined, and the scan stops at the first
// mismatch.
bool allSamplesAre(const Image& image, unsigned short value) {
    for (const Brovik::matrix<unsigned short>& plane : image.planes()) {
        for (int32_t r = 0; r < plane.rows(); ++r) {
            const unsigned short* row = plane.row(r);
            if (std::any_of(row, row + plane.cols(),
                            [value](unsigned short s) { return s != value; })) {
                return false;
            }
        }
    }
    return true;
}

const char* const GainNode::kType = "Gain";

void GainNode::compute(NodePortOut*, const NodeProcessInfo*) {
    ++processCount;
    const Image& in = inPort.getData();
    Image& out = produceLikeInput();
    const double factor = gain;
    for (int32_t c = 0; c < in.colors(); ++c) {
        for (int32_t r = 0; r < in.rows(); ++r) {
            const unsigned short* from = in.color(c).row(r);
            unsigned short* to = out.color(c).row(r);
            for (int32_t x = 0; x < in.cols(); ++x) {
                // For example, sample 40000 with gain 2.0 gives 80000, which is clamped to 65535.
                to[x] = limited(from[x] * factor);
            }
        }
    }
}

const char* const SourceNode::kType = "Source";

// The lambda keeps the name pointer, so the name must outlive the check; the parameters here pass
// string literals.
NodeParameter<int>::Check SourceNode::notNegative(const char* name) {
    return [name](const int& count) {
        return count < 0 ? ErrorValue("'%s' must not be negative", name) : ErrorValue();
    };
}

void SourceNode::compute(NodePortOut*, const NodeProcessInfo*) {
    ++processCount;
    for (Brovik::matrix<unsigned short>& plane : produceImage(outPort, 3, rows, columns).planes()) {
        // The check keeps value from being negative, but a value above 65535 is clamped by
        // limited.
        plane.fill(limited(value));
    }
}

const char* const SumNode::kType = "Sum";

void SumNode::compute(NodePortOut*, const NodeProcessInfo*) {
    ++processCount;
    const Image& first = inPort0.getData();
    const Image& second = inPort1.getData();
    // Compares colours, rows and columns, and on a mismatch throws with the node id and both image
    // descriptions before any output is produced.
    if (first.colors() != second.colors() || first.rows() != second.rows() ||
        first.cols() != second.cols()) {
        throw ErrorValue("%s: input images differ in size: %s != %s", getId().toString().c_str(),
                         first.toString().c_str(), second.toString().c_str());
    }
    Image& out = produceImage(outPort, first.colors(), first.rows(), first.cols());
    for (int32_t c = 0; c < first.colors(); ++c) {
        for (int32_t r = 0; r < first.rows(); ++r) {
            const unsigned short* a = first.color(c).row(r);
            const unsigned short* b = second.color(c).row(r);
            unsigned short* to = out.color(c).row(r);
            for (int32_t x = 0; x < first.cols(); ++x) {
                // Adds in double so the sum cannot wrap at 16 bits: 40000 + 30000 = 70000 becomes
                // 65535.
                to[x] = limited(static_cast<double>(a[x]) + b[x]);
            }
        }
    }
    // Starts from in0's metadata and merges in1's into it.
    MetaDataMap metaData(inPort0.getMetaData());
    metaData.merge(inPort1.getMetaData());
    outPort.setMetaData(metaData);
}

}  // namespace kestrune_test
