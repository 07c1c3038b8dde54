/*
 * Applies the tone-map table on the CPU. computeColors rebuilds the table only when the base has
 * marked it dirty, then counts and publishes each rebuild. It then hands channel 0 of the table to
 * the worker, whose processStripe maps every sample of every plane through that channel. Because
 * the table has 65536 entries, any 16-bit sample is a valid index.
 */
#include "nodes/look/TorvaLookToneMapLutCpuNode.h"

#include <algorithm>
#include <utility>

const char* const TorvaLookToneMapLutCpuNode::kType = "TorvaLookToneMapLut";

TorvaLookToneMapLutCpuNode::TorvaLookToneMapLutCpuNode(const ElementIdHashedString& id,
                                                       const Brovik::ImgAlignment& alignment,
                                                       Oxel::Memory::MemAllocator* allocator)
    : LookCpuNode(id, alignment, allocator, false), TorvaLookToneMapLutNodeBase(parameters, id) {
    // The models are checked but not listed as the allowed values.
    ThreadingParameters::Form threading = ThreadingParameters::usualForm();
    // The threading form is copied and changed before useWorker takes it over.
    threading.listsModels = false;
    useWorker(worker_, std::move(threading));
}

ErrorValue TorvaLookToneMapLutCpuNode::ParallelProcessor::processStripe(int32_t firstRow,
                                                                        int32_t rows) {
    const int32_t first = std::max(firstRow, 0);
    const int32_t end = std::min(firstRow + rows, rowCount);
    const int32_t cols = input->color(0).cols();
    for (int32_t c = 0; c < input->colors(); ++c) {
        for (int32_t y = first; y < end; ++y) {
            const unsigned short* source = input->color(c).row(y);
            unsigned short* target = output->color(c).row(y);
            for (int32_t x = 0; x < cols; ++x) {
                target[x] = table[source[x]];
            }
        }
    }
    return ErrorValue();
}

void TorvaLookToneMapLutCpuNode::computeColors() {
    // lutDirty is cleared only after generateLut returns. If the build throws, the flag stays set
    // and the next frame builds again.
    if (lutDirty) {
        generateLut();
        lutDirty = false;
        ++tableBuilds;
        publish(NamedValue("lutForDisplay", Lut(getLut())));
    }
    const Image& in = inPort.getData();
    Image& out = produceOutput();
    worker_.input = &in;
    worker_.output = &out;
    worker_.rowCount = in.colors() > 0 ? in.rows() : 0;
    // The pointer is taken after any rebuild, so it points into the table currently in use.
    worker_.table = getLut().channel(0);
    worker_.setNumRows(static_cast<uint32_t>(worker_.rowCount));
    // An image without planes sets the worker to zero rows and skips the run.
    if (in.colors() == 0) {
        return;
    }
    runWorker();
}
