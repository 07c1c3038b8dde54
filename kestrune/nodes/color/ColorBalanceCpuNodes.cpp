/*
 * Applies colour balance in worker threads: per-channel gains on planar images, and per-site gains
 * on a single-plane Bayer mosaic. Each computeColors fills its node's ParallelProcessor with the
 * input, output, row count, gains and offset, sets the number of rows and runs it. processStripe
 * then handles one band of rows, clamped to the image. The Bayer node keeps a 2×2 gain table that
 * is rebuilt only after the pattern or the gains change. Its stripes turn those gains into
 * integers scaled by 8192 for each row before bayer_balance_rows::apply.
 */
#include "nodes/color/ColorBalanceCpuNodes.h"

#include <algorithm>

#include "framework/ThreadingParameters.h"
#include "nodes/color/BayerBalanceRows.h"
#include "nodes/color/ColorArithmetic.h"

const char* const ColorBalanceCpuNode::kType = "ColorBalance";

ColorBalanceCpuNode::ColorBalanceCpuNode(const ElementIdHashedString& id,
                                         const Brovik::ImgAlignment& alignment,
                                         Oxel::Memory::MemAllocator* allocator)
    : ThreadedColorCpuNode(id, alignment, allocator), ColorBalanceNodeBase(parameters, id) {
    splitRowsWith(worker_);
}

ErrorValue ColorBalanceCpuNode::ParallelProcessor::processStripe(int32_t firstRow, int32_t rows) {
    // The stripe bounds are clamped to 0..rowCount, so a band that runs past the last row stops
    // there.
    const int32_t first = std::max(firstRow, 0);
    const int32_t end = std::min(firstRow + rows, rowCount);
    const int32_t planes = std::min(input->colors(), 3);
    const double o = offset;
    for (int32_t p = 0; p < planes; ++p) {
        const double k = gains[static_cast<size_t>(p)];
        const Brovik::matrix<unsigned short>& from = input->color(p);
        Brovik::matrix<unsigned short>& to = output->color(p);
        const int32_t cols = from.cols();
        for (int32_t y = first; y < end; ++y) {
            const unsigned short* source = from.row(y);
            unsigned short* target = to.row(y);
            for (int32_t x = 0; x < cols; ++x) {
                // This is the same scaling about the offset as the single-threaded nodes, rounded
                // and clamped per sample.
                target[x] = roundTo16((source[x] - o) * k + o);
            }
        }
    }
    return ErrorValue();
}

void ColorBalanceCpuNode::computeColors() {
    requireThreadingModel();
    const Image& in = inPort.getData();
    Image& out = produceOutput();
    worker_.input = &in;
    worker_.output = &out;
    worker_.rowCount = in.rows();
    // Gains and offset are copied into the worker at every frame, so a change takes effect at the
    // next frame.
    worker_.gains = {redGain, greenGain, blueGain};
    worker_.offset = imageDataOffset;
    worker_.setNumRows(static_cast<uint32_t>(in.rows()));
    runWorker(worker_);
    copyPlanesFrom(3, in, out);
}

const char* const BayerColorBalanceCpuNode::kType = "BayerColorBalance";

namespace {

// Accepts bit depths from 1 to 16; any other value gives an error naming the node. The node text
// is built once, when the check is made.
NodeParameter<int>::Check bitDepthRange(const ElementIdHashedString& node) {
    const std::string nodeText = node.toString();
    return [nodeText](const int& depth) {
        if (depth >= 1 && depth <= 16) {
            return ErrorValue();
        }
        return ErrorValue("%s: cannot process message: bitDepth %d is outside 1..16",
                          nodeText.c_str(), depth);
    };
}

}  // namespace

BayerColorBalanceCpuNode::BayerColorBalanceCpuNode(const ElementIdHashedString& id,
                                                   const Brovik::ImgAlignment& alignment,
                                                   Oxel::Memory::MemAllocator* allocator)
    : ThreadedColorCpuNode(id, alignment, allocator),
      BayerColorBalanceNodeBase(parameters, id),
      bitDepth_(parameters, "bitDepth", {"16", std::nullopt}, bitDepthRange(id)) {
    bayerPattern.whenChanged([this] {
        // This only sets a flag; the gain table is rebuilt at the next computeColors.
        patternChanged_ = true;
        debug("BayerColorBalanceCpuNode::receiveMsg Bayerpattern: %s", pattern().c_str());
    });
    bitDepth_.whenChanged(
        [this] { debug("BayerColorBalanceCpuNode::receiveMsg Bitdepth: %d", bitDepth_.get()); });
    splitRowsWith(worker_);
}

Node::MsgResult BayerColorBalanceCpuNode::receiveMsg(const NamedValue& message) {
    // The thread count is read before the base handles the message, so a change is logged only
    // when the value really differs afterwards.
    const ThreadingParameters* settings = threading();
    const int threadsBefore = settings->threadCount;
    // Kept in a member, whose room stays: a new text would allocate in every frame.
    const bool modelMessage = message.name == ThreadingParameters::kModelName;
    if (modelMessage) {
        modelBefore_.assign(settings->model.get());
    }
    MsgResult answer = ThreadedColorCpuNode::receiveMsg(message);
    // A message that is not Handled is returned as it is, and nothing is logged.
    if (answer.returnType != Handled) {
        return answer;
    }
    if (message.name == ThreadingParameters::kThreadCountName &&
        settings->threadCount != threadsBefore) {
        debug("BayerColorBalanceCpuNode::receiveMsg numCpuThreads: %d",
              settings->threadCount.get());
    } else if (modelMessage && settings->model != modelBefore_) {
        debug("BayerColorBalanceCpuNode::receiveMsg threadModel: %s",
              settings->model.get().c_str());
    }
    return answer;
}

void BayerColorBalanceCpuNode::rebuildGainTable() {
    // Builds the per-site table from the pattern and the three gains. Clearing both flags lets
    // later frames reuse it until something changes.
    const GainTable table = bayerSiteGains(pattern(), redGain, greenGain, blueGain);
    gains_ = table;
    patternChanged_ = false;
    gainsChanged = false;
}

ErrorValue BayerColorBalanceCpuNode::ParallelProcessor::processStripe(int32_t firstRow,
                                                                      int32_t rows) {
    const int32_t first = std::max(firstRow, 0);
    const int32_t end = std::min(firstRow + rows, rowCount);
    const Brovik::matrix<unsigned short>& from = input->color(0);
    Brovik::matrix<unsigned short>& to = output->color(0);
    const int32_t cols = from.cols();
    bayer_balance_rows::RowBalance balance;
    balance.offset = offset;
    // limit is the largest code for the bit depth; for example, 12 gives 4095.
    balance.limit = (int64_t{1} << bitDepth) - 1;
    for (int32_t y = first; y < end; ++y) {
        // The row parity picks one of the two table rows, and that row holds the gains for even
        // and odd columns.
        const std::array<double, 2>& rowGains = gains[static_cast<size_t>(y % 2)];
        // Gains become integers scaled by 8192 and truncated, so 1.5 gives 12288. Values too large
        // for 32 bits saturate instead of overflowing.
        balance.even = truncateToInt32(rowGains[0] * 8192.0);
        balance.odd = truncateToInt32(rowGains[1] * 8192.0);
        bayer_balance_rows::apply(balance, from.row(y), to.row(y), cols);
    }
    return ErrorValue();
}

void BayerColorBalanceCpuNode::computeColors() {
    requireThreadingModel();
    // The table is rebuilt before the worker copies it below, so the frame uses the current
    // pattern and gains.
    if (patternChanged_ || gainsChanged) {
        rebuildGainTable();
    }
    const Image& in = inPort.getData();
    if (in.colors() < 1) {
        throw ErrorValue("a Bayer image needs one color plane (input image has %d)", in.colors());
    }
    Image* out;
    // When writing in place, the output comes from produceOutput. Otherwise a new one-plane image
    // is made with the input's size.
    if (writesInPlace()) {
        out = &produceOutput();
    } else {
        // Only the mosaic plane is ever processed: the copy holds that plane alone.
        out = &produceImage(outPort, 1, in.rows(), in.cols());
        // Only the new image needs the input's metadata copied onto the output port.
        outPort.setMetaData(inPort.getMetaData());
    }
    worker_.input = &in;
    worker_.output = out;
    worker_.rowCount = in.rows();
    // The 2×2 table is copied into the worker, and bitDepth sets the limit each stripe uses.
    worker_.gains = gains_;
    worker_.offset = imageDataOffset;
    worker_.bitDepth = bitDepth_;
    worker_.setNumRows(static_cast<uint32_t>(in.rows()));
    runWorker(worker_);
}
