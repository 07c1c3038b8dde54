/*
 * Carries out the CPU processing of both colour decision list node types.
 * ColorDecisionListCpuFrame holds a pointer to the grade, which each derived node sets in its
 * constructor body from its own base. computeColors runs the source-mode step, rebuilds the three
 * tables only when lutDirty is set, refreshes the worker's pointers and runs it over row stripes.
 * processStripe maps each sample through its channel table, shifted by the global offset when one
 * is set, then applies saturation when it is on.
 */
#include "nodes/look/ColorDecisionListCpuNodes.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "core/MetaDataMap.h"
#include "nodes/look/ColorDecisionListSourceMode.h"

namespace {

// The thread count starts at 1 and is reported with an empty default.
ThreadingParameters::Form threadingForm() {
    // Starts from the usual form and changes only the thread-count default.
    ThreadingParameters::Form form = ThreadingParameters::usualForm();
    form.threadCountDefault = {"1", std::string()};
    return form;
}

// The index is clamped to 0..65535, so the offset shifts the table rather than reading outside it.
// With offset 100, sample 10 gives index -90 and reads table[0]. With offset -65535, sample 100
// gives 65635 and reads table[65535].
inline unsigned short lookUp(const unsigned short* table, int64_t sample, int64_t offset) {
    const int64_t index = sample - offset;
    return table[index < 0 ? 0 : (index > 65535 ? 65535 : index)];
}

}  // namespace

ColorDecisionListCpuFrame::ColorDecisionListCpuFrame(const ElementIdHashedString& id,
                                                     const Brovik::ImgAlignment& alignment,
                                                     Oxel::Memory::MemAllocator* allocator)
    : LookCpuNode(id, alignment, allocator, false) {
    useWorker(worker_, threadingForm());
}

ErrorValue ColorDecisionListCpuFrame::ParallelProcessor::processStripe(int32_t firstRow,
                                                                       int32_t rows) {
    // A stripe may reach past the image, so its rows are clipped to [0, rowCount).
    const int32_t first = std::max(firstRow, 0);
    const int32_t end = std::min(firstRow + rows, rowCount);
    const int32_t cols = input->color(0).cols();
    const unsigned short* t0 = tables[0];
    const unsigned short* t1 = tables[1];
    const unsigned short* t2 = tables[2];
    // The offsets are tested once per stripe. With all three at zero, an unsigned short sample
    // already lies in 0..65535 and indexes the 65536-entry table directly, with no clamping per
    // pixel.
    const bool offsets = globalOffset[0] != 0 || globalOffset[1] != 0 || globalOffset[2] != 0;
    for (int32_t y = first; y < end; ++y) {
        const unsigned short* inR = input->color(0).row(y);
        const unsigned short* inG = input->color(1).row(y);
        const unsigned short* inB = input->color(2).row(y);
        unsigned short* outR = output->color(0).row(y);
        unsigned short* outG = output->color(1).row(y);
        unsigned short* outB = output->color(2).row(y);
        if (offsets) {
            for (int32_t x = 0; x < cols; ++x) {
                outR[x] = lookUp(t0, inR[x], globalOffset[0]);
                outG[x] = lookUp(t1, inG[x], globalOffset[1]);
                outB[x] = lookUp(t2, inB[x], globalOffset[2]);
            }
        } else {
            for (int32_t x = 0; x < cols; ++x) {
                outR[x] = t0[inR[x]];
                outG[x] = t1[inG[x]];
                outB[x] = t2[inB[x]];
            }
        }
        if (saturation != nullptr) {
            // saturate clamps to [0, 1], so value × 65535 + 0.5 stays at most 65535.5 and
            // truncates into range. For example, 0.5 becomes 32768.
            constexpr double kScale = 65535.0;
            for (int32_t x = 0; x < cols; ++x) {
                double r = outR[x] / kScale;
                double g = outG[x] / kScale;
                double b = outB[x] / kScale;
                saturation->saturate(r, g, b);
                outR[x] = static_cast<unsigned short>(r * kScale + 0.5);
                outG[x] = static_cast<unsigned short>(g * kScale + 0.5);
                outB[x] = static_cast<unsigned short>(b * kScale + 0.5);
            }
        }
    }
    return ErrorValue();
}

void ColorDecisionListCpuFrame::setHeaderValues(const MetaDatum& datum) {
    takeHeaderGrade(*this, *grade_, datum);
}

void ColorDecisionListCpuFrame::sendSettings() {
    announceGrade(*this, *grade_);
}

void ColorDecisionListCpuFrame::computeColors() {
    const Image& in = inPort.getData();
    // At least three channels are needed because processStripe reads and writes colors 0, 1 and 2.
    if (in.colors() < 3) {
        throw ErrorValue("Minimum 3 color channels required (input image has only %d)",
                         in.colors());
    }
    // This step may replace the grade from the input's header metadata and mark the tables dirty,
    // so it has to run before the rebuild check below.
    runSourceModeStep(*this, *grade_, inPort.getMetaData());
    if (grade_->cdlFileRequested) {
        // There is no CDL file format to load yet; the request is answered once.
        std::cout << " Loading CDL file not yet implemented ... " << std::flush;
        // Clearing the request makes it answered once, and the dirty flag forces the tables to be
        // rebuilt in this same frame.
        grade_->cdlFileRequested = false;
        grade_->lutDirty = true;
    }
    if (grade_->lutDirty) {
        grade_->generateLut();
        grade_->lutDirty = false;
        // Counts only real rebuilds, so a frame with no grade change leaves the count unchanged.
        ++tableBuilds;
    }
    Image& out = produceOutput();
    worker_.input = &in;
    worker_.output = &out;
    worker_.rowCount = in.rows();
    for (uint32_t c = 0; c < 3; ++c) {
        // The table pointers are taken after any rebuild, so the worker reads this frame's tables.
        worker_.tables[c] = grade_->lut.channel(c);
        worker_.globalOffset[c] = grade_->globalOffset[c];
    }
    // A null pointer tells processStripe to skip the per-pixel saturation loop.
    worker_.saturation = grade_->applySaturation ? grade_ : nullptr;
    worker_.setNumRows(static_cast<uint32_t>(in.rows()));
    runWorker();
    if (!sharesPlanes(in, out)) {
        copyPlanesFrom(3, in, out);
    }
}

const char* const ColorDecisionListCpuNode::kType = "ColorDecisionList";

ColorDecisionListCpuNode::ColorDecisionListCpuNode(const ElementIdHashedString& id,
                                                   const Brovik::ImgAlignment& alignment,
                                                   Oxel::Memory::MemAllocator* allocator)
    : ColorDecisionListCpuFrame(id, alignment, allocator),
      ColorDecisionListNodeBase(parameters, id) {
    // The grade base is built after ColorDecisionListCpuFrame, so grade_ stays null until this
    // body runs. computeColors dereferences it.
    attachGrade(*this);
}

const char* const ColorDecisionListCpuNodeVyd::kType = "ColorDecisionListVyd";

ColorDecisionListCpuNodeVyd::ColorDecisionListCpuNodeVyd(const ElementIdHashedString& id,
                                                         const Brovik::ImgAlignment& alignment,
                                                         Oxel::Memory::MemAllocator* allocator)
    : ColorDecisionListCpuFrame(id, alignment, allocator),
      ColorDecisionListNodeBaseVyd(parameters, id) {
    attachGrade(*this);
}

// Announces the grade before the first frame is processed.
void ColorDecisionListCpuNodeVyd::init() {
    debug("Initializing");
    sendSettings();
}
