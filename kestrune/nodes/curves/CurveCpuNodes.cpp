/*
 * Runs the CPU curve lookup. compute first brings the node's table up to date, then gets the
 * output image. It then points the node's CurveLutProcessor at input, output and table for one
 * striped run, where each stripe maps the rows of every plane through lookUpRow. The node types
 * override only the table upkeep, the index depth or the output allocation. The overrides here
 * count regenerations in tableGenerations, as regenerateIfDirty does, and compute clears the
 * worker's pointers after every run.
 */
#include "nodes/curves/CurveCpuNodes.h"

#include <algorithm>

#include "framework/ThreadingParameters.h"
#include "nodes/curves/LutRowsAvx2.h"

namespace {

// The lookup of one row; the shift is 0 for full-depth tables. The tables
// have 2^depth entries, an even number.
void lookUpRow(const unsigned short* in, unsigned short* out, int32_t cols,
               const unsigned short* lut, unsigned shift) {
    int32_t x = 0;
    // The vector path handles a leading part of the row and returns how many columns it did; the
    // scalar loops below finish from there, and x stays 0 when AVX2 is not available.
    if (lut_rows_avx2::available()) {
        x = lut_rows_avx2::lookUp(in, out, cols, lut, shift);
    }
    // Each sample is read before its own slot is written, which keeps the in-place case correct.
    if (shift == 0) {
        for (; x < cols; ++x) {
            out[x] = lut[in[x]];
        }
    } else {
        for (; x < cols; ++x) {
            out[x] = lut[in[x] >> shift];
        }
    }
}

}  // namespace

ErrorValue CurveLutProcessor::processStripe(int32_t firstRow, int32_t rowCount) {
    const int32_t rows = inImage->rows();
    const int32_t cols = inImage->cols();
    // The stripe is clamped to the image, so a stripe that starts past the last row loops over
    // nothing.
    const int32_t first = std::max(firstRow, 0);
    const int32_t end = std::min(firstRow + rowCount, rows);
    // Depths 1 to 16 give shifts 15 to 0; depth 12 gives 4, so sample 65535 reads entry 4095.
    // Depth 0 gives 16, and depth 17 wraps to 63 through the mask, so both fail the check below.
    const unsigned shift = static_cast<unsigned>(16 - lutBitDepth) & 63u;
    // The depth line is written before the depth check, so a node that logs the depth also logs a
    // depth that is then rejected.
    if (logsBitDepth) {
        if (lutBitDepth == 16) {
            node->debug("Lut bit depth is 16");
        } else if (lutBitDepth == 14) {
            node->debug("Lut bit depth is 14");
        } else {
            node->debug("Lut bit depth is other: '%d'", lutBitDepth);
        }
    }
    if (shift >= 16) {
        return ErrorValue("lut bit depth %d is not supported", lutBitDepth);
    }
    for (int32_t c = 0; c < inImage->colors(); ++c) {
        const Brovik::matrix<unsigned short>& from = inImage->planes()[c];
        Brovik::matrix<unsigned short>& to = outImage->planes()[c];
        for (int32_t r = first; r < end; ++r) {
            lookUpRow(from.row(r), to.row(r), cols, lut, shift);
        }
    }
    return ErrorValue();
}

CurveLutCpuNode::CurveLutCpuNode(const ElementIdHashedString& id,
                                 const Brovik::ImgAlignment& alignment,
                                 Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessInPlace, true) {
    useParallelProcessor(worker);
}

void CurveLutCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        const Image& in = inPort.getData();
        // The table first: a failure leaves the out port as it was.
        updateTable();
        Image& out = produceOutput();
        // A negative row count is clamped to 0 rows before the unsigned conversion.
        worker.setNumRows(static_cast<uint32_t>(std::max(in.rows(), 0)));
        worker.inImage = &in;
        worker.outImage = &out;
        worker.lut = table();
        worker.lutBitDepth = tableBitDepth();
        const ErrorValue ran = worker.run();
        // The pointers are cleared before a failure is rethrown, so the worker keeps no pointers
        // to the images of a finished run.
        worker.inImage = nullptr;
        worker.outImage = nullptr;
        worker.lut = nullptr;
        if (ran.isError()) {
            throw ran;
        }
    } catch (const ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        // The caught error is const, so a copy takes the node's message.
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}

// ---- the node types ----

const char* const ToneMapCurveV3CpuNode::kType = "ToneMapCurveV3";

// regenerateAfterMessage may clear lutDirty while the message is handled. A flag that was set
// before the call and is clear after it counts as one regeneration.
Node::MsgResult ToneMapCurveV3CpuNode::receiveMsg(const NamedValue& message) {
    MsgResult result = CurveLutCpuNode::receiveMsg(message);
    const bool wasDirty = lutDirty;
    regenerateAfterMessage(result);
    if (wasDirty && !lutDirty) {
        ++tableGenerations;
    }
    return result;
}

// A failed generation publishes an invalid display table and leaves lutDirty set, so the next
// frame tries again. A good table is published whenever displayLutDirty is set.
void ToneMapCurveV3CpuNode::updateTable() {
    if (lutDirty) {
        const ErrorValue generated = tryGenerateLut();
        if (generated.isError()) {
            publishDisplayLut(false);
            throw generated;
        }
        lutDirty = false;
        ++tableGenerations;
    }
    if (displayLutDirty) {
        publishDisplayLut(true);
        displayLutDirty = false;
    }
}

const char* const Camera2VideoCurveCpuNode::kType = "Camera2VideoCurve";

Camera2VideoCurveCpuNode::Camera2VideoCurveCpuNode(const ElementIdHashedString& id,
                                                   const Brovik::ImgAlignment& alignment,
                                                   Oxel::Memory::MemAllocator* allocator)
    : CurveCpuNode(id, alignment, allocator) {
    // Makes every stripe log the table depth, so one frame writes the line once per stripe.
    worker.logsBitDepth = true;
}

// Only adds debug lines; the base class's result is returned unchanged.
Node::MsgResult Camera2VideoCurveCpuNode::receiveMsg(const NamedValue& message) {
    debug("receiving message: %s", message.name.c_str());
    MsgResult result = CurveLutCpuNode::receiveMsg(message);
    debug(result.outputsDirty ? "receiving message, response from base is dirty"
                              : "receiving message, response from base is NOT dirty");
    const std::string& name = message.name;
    if (name == ThreadingParameters::kThreadCountName || name == ThreadingParameters::kModelName ||
        name == ThreadingParameters::kGroupName) {
        debug("receiving message %s is %s", name.c_str(), name.c_str());
    } else {
        debug("receiving message %s is NOT %s", name.c_str(), "a threading message");
    }
    return result;
}

void QLutCpuNode::updateTable() {
    if (!lutDirty) {
        return;
    }
    // The result of generateLut tells whether to write the table out with dumpTable.
    const bool dump = generateLut();
    if (dump) {
        dumpTable();
    }
    lutDirty = false;
    ++tableGenerations;
}

NodeImgProc::Image& QLutCpuNode::produceOutput() {
    // The input is used in place only when no other consumer reads it and the policy is in-place.
    // Otherwise a new image gets the input's size, the default alignment and the input's metadata.
    if (!inPort.sharedInput && getDataAccessPolicy() == DataAccessInPlace) {
        return produceInPlaceOrLikeInput();
    }
    const Image& in = inPort.getData();
    Image& out =
        outPort.produce(in.colors(), in.rows(), in.cols(), Brovik::ImgAlignment(), *allocator);
    outPort.setMetaData(inPort.getMetaData());
    return out;
}

const char* const QLut16to12CpuNode::kType = "QLut16to12";
const char* const QLut12to16CpuNode::kType = "QLut12to16";
