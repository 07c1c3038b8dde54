/*
 * Runs the printer-lights grade on the CPU. computeColors refreshes the offsets held by the
 * private base and hands the input, output, row count and offsets to the worker. The worker's
 * processStripe then adds each offset to planes 0..2 row by row, clamping the results. Further
 * planes are copied only when the output does not share the input's planes. init publishes the
 * current points once, as a triplet message.
 */
#include "nodes/look/PrinterLightsCpuNode.h"

#include <algorithm>

#include "nodes/look/LookArithmetic.h"

const char* const PrinterLightsCpuNode::kType = "PrinterLights";

PrinterLightsCpuNode::PrinterLightsCpuNode(const ElementIdHashedString& id,
                                           const Brovik::ImgAlignment& alignment,
                                           Oxel::Memory::MemAllocator* allocator)
    : LookCpuNode(id, alignment, allocator, true), PrinterLightsNodeBase(parameters, id) {
    useWorker(worker_);
}

ErrorValue PrinterLightsCpuNode::ParallelProcessor::processStripe(int32_t firstRow, int32_t rows) {
    // The stripe is clipped to 0..rowCount, so a stripe past the image's end writes nothing.
    const int32_t first = std::max(firstRow, 0);
    const int32_t end = std::min(firstRow + rows, rowCount);
    const int32_t cols = input->color(0).cols();
    // With all three offsets zero, no plane is shifted. In copy mode every plane, planes 0..2
    // included, then goes through the copy loop below.
    const bool none = offsets[0] == 0 && offsets[1] == 0 && offsets[2] == 0;
    // An image with fewer than three planes shifts only the planes it has.
    const int32_t shifted = none ? 0 : std::min(input->colors(), 3);
    for (int32_t c = 0; c < shifted; ++c) {
        const int32_t offset = offsets[static_cast<size_t>(c)];
        for (int32_t y = first; y < end; ++y) {
            const unsigned short* source = input->color(c).row(y);
            unsigned short* target = output->color(c).row(y);
            for (int32_t x = 0; x < cols; ++x) {
                // Example: an offset of -800 on a sample of 500 gives -300, which is clamped to 0.
                // An offset of 800 on 65000 gives 65800, which is clamped to 65535.
                const int32_t v = source[x] + offset;
                target[x] = static_cast<unsigned short>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
            }
        }
    }
    // When the output shares the input's planes, the unshifted planes already hold their samples,
    // so they are not copied.
    if (copyMode) {
        for (int32_t c = shifted; c < input->colors(); ++c) {
            for (int32_t y = first; y < end; ++y) {
                std::copy(input->color(c).row(y), input->color(c).row(y) + cols,
                          output->color(c).row(y));
            }
        }
    }
    return ErrorValue();
}

void PrinterLightsCpuNode::init() {
    debug("Initializing");
    publishPrinterPoints();
}

void PrinterLightsCpuNode::publishPrinterPoints() {
    publish(NamedValue("setPrinterPointsTriplet",
                       formatTriplet(printerPoints[0], printerPoints[1], printerPoints[2])));
}

void PrinterLightsCpuNode::updateOffsets() {
    // An unknown scaling keeps the old offsets and fails the frame.
    if (!updateOffsetsIfChanged()) {
        throw ErrorValue("Illegel scaling set!");
    }
}

void PrinterLightsCpuNode::computeColors() {
    requireThreadingModel();
    const Image& in = inPort.getData();
    Image& out = produceOutput();
    // The offsets are refreshed before the worker takes its copy, so a point changed since the
    // last frame applies to this frame.
    updateOffsets();
    worker_.input = &in;
    worker_.output = &out;
    // With no planes the row count is zero, and the worker is set to zero rows and not run.
    worker_.rowCount = in.colors() > 0 ? in.rows() : 0;
    worker_.copyMode = !sharesPlanes(in, out);
    worker_.offsets = offsets;
    worker_.setNumRows(static_cast<uint32_t>(worker_.rowCount));
    if (in.colors() == 0) {
        return;
    }
    runWorker();
}
