/*
 * Turns a colour image of at least three planes into a one-plane mosaic. At each pixel it keeps
 * the sample of the plane named by the pattern, with an optional gain and offset on the two green
 * positions. The 2x2 site table is rebuilt from the parameters only when `changed` is set. A
 * pattern error is kept in `patternFailure_`, and every frame fails with it until a parameter
 * changes again. Errors are logged and rethrown with the node id added.
 */
#include "nodes/bayer/BayeringCpuNode.h"

#include <algorithm>
#include <cmath>

#include "nodes/bayer/BayerPattern.h"

const char* const BayeringCpuNode::kType = "Bayering";

BayeringCpuNode::BayeringCpuNode(const ElementIdHashedString& id,
                                 const Brovik::ImgAlignment& alignment,
                                 Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true),
      BayeringNodeBase(parameters, id) {}

void BayeringCpuNode::updateSites() {
    // Cleared before the pattern check, so an invalid pattern is checked once rather than on every
    // frame; the stored failure still rejects each frame.
    changed = false;
    patternFailure_ = setBayerPattern(normalised_, Pattern);
    if (patternFailure_.isError()) {
        return;
    }
    // Bit 0 of p is the column parity and bit 1 is the row parity, matching the index 2 * (y & 1)
    // + (x & 1) used in compute.
    for (int p = 0; p < 4; ++p) {
        sites_[p] = Site{bayerColorIndex(normalised_, p & 1, p >> 1), 1.0, 0.0};
    }
    // The green of the first row takes the R-G pair, that of the second B-G.
    Site& firstRowGreen = sites_[sites_[0].plane == 1 ? 0 : 1];
    firstRowGreen.gain = redGreenGain;
    firstRowGreen.offset = redGreenOffset;
    Site& secondRowGreen = sites_[sites_[2].plane == 1 ? 2 : 3];
    secondRowGreen.gain = blueGreenGain;
    secondRowGreen.offset = blueGreenOffset;
}

void BayeringCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        const Image& in = inPort.getData();
        // A mosaic needs a red, a green and a blue plane to pick from.
        if (in.colors() < 3) {
            throw ErrorValue("input image needs at least 3 color channels , not only %d",
                             in.colors());
        }
        if (changed) {
            updateSites();
        }
        if (patternFailure_.isError()) {
            throw patternFailure_;
        }
        const int32_t rows = in.rows();
        const int32_t cols = in.cols();
        Image& out = produceImage(outPort, 1, rows, cols);
        for (int32_t y = 0; y < rows; ++y) {
            unsigned short* to = out.color(0).row(y);
            for (int32_t x = 0; x < cols; ++x) {
                const Site& site = sites_[2 * (y & 1) + (x & 1)];
                const unsigned short sample = in.color(site.plane).row(y)[x];
                // With gain 1 and offset 0 the sample is copied as is, which skips the double
                // arithmetic and the rounding.
                if (site.gain == 1.0 && site.offset == 0.0) {
                    to[x] = sample;
                } else {
                    // The result is clamped to 0..65535 before rounding. For example, 1000 * 1.5 -
                    // 200 gives 1300, and 100 * 1.0 - 500 gives -400, which becomes 0.
                    const double value = sample * site.gain + site.offset;
                    to[x] = static_cast<unsigned short>(
                        std::lround(std::min(std::max(value, 0.0), 65535.0)));
                }
            }
        }
        outPort.setMetaData(inPort.getMetaData());
    } catch (const ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        // Rethrows a copy, so the caller sees both the original message and the node that failed.
        throw wrapped.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}
