/*
 * Converts a single-plane Bayer mosaic into a three-plane colour image, choosing the
 * reconstruction path from the current debayer method. The constructor binds every tunable to the
 * node's parameter set with a default text, optional checks and message handlers, and receiveMsg
 * hands method messages to DebayerNodeBase and all others to NodeImgProcMonadic. compute wraps
 * computeFrame, which validates the input, takes a private copy when the input may not be written,
 * reapplies threading when a parameter change set threadingChanged, and then dispatches. Samples
 * reach 16 bits either over the whole mosaic first or row by row inside the stripe processors and
 * engine callbacks. The full-size, half-size and ZOK paths map even-sized views into mosaicView_,
 * outputView_ and interiorView_ and clear them again with releaseViews.
 */
#include "nodes/bayer/NodeImgProcDeBayering.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/BasicLogger.h"
#include "framework/MessageAnswer.h"
#include "framework/ThreadingModel.h"
#include "nodes/bayer/BayerMessages.h"
#include "nodes/bayer/DebayerImages.h"
#include "nodes/bayer/SampleScaling.h"

const char* const NodeImgProcDeBayering::kType = "debayering";

namespace {

using Image = NodeImgProcDeBayering::Image;

// Smallest mosaic, in rows and columns, that a method accepts; checkInput raises it further by
// leastRows_ and leastCols_.
struct MethodMinimum {
    int32_t rows;
    int32_t cols;
};

// The smallest even area each method's engines take.
MethodMinimum minimumOf(int32_t method) {
    // For example DebayerZokMix1B needs at least 8 rows and 4 columns, while a method not listed
    // here, such as DebayerBilinear, needs only 2 x 2 samples.
    switch (method) {
        case DebayerNearestRel12bitOrigMethod:
            return {6, 6};
        case DebayerZok1A:
        case DebayerZok1B:
        case DebayerZokMix1A:
        case DebayerZokMix1B:
        case DebayerZokMix1C:
            return {8, 4};
        case DebayerZokSharp:
        case DebayerZokHw:
            return {4, 4};
        default:
            return {2, 2};
    }
}

}  // namespace

// Each parameter member registers under its message name in parameters with a default text;
// finiteValue and domainCheck vet values, and the LUT file and the two matrices take handlers
// whose bool result says whether anything changed.
NodeImgProcDeBayering::NodeImgProcDeBayering(const ElementIdHashedString& id,
                                             const Brovik::ImgAlignment& alignment,
                                             Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessInPlace, true),
      DebayerNodeBase(id),
      threshold(parameters, "threshold", "128"),
      imageBitDepth(parameters, "ImageBitDepth", "12"),
      saturationCorrection(parameters, "SaturationCorrection", "true"),
      deSaturationGain(parameters, "DeSaturationGain", "64"),
      deSaturationOffset(parameters, "DeSaturationOffset", "0"),
      borderHandling(parameters, "borderhandling", "false"),
      xTalkCorrect(parameters, "XTalkCorrect", "false"),
      lutFile(parameters, "LUTFile", MessageTypeString, "",
              [this](const NamedValue& message, MsgResult& result) {
                  const std::string& name = boost::any_cast<const std::string&>(message.value);
                  debug("*** LUTFileName %s", name.c_str());
                  // The same file name again returns false without reloading, so a repeated
                  // message costs nothing.
                  if (name == lut.getFileName()) {
                      return false;
                  }
                  try {
                      // A failed load comes back as an error value and is thrown, so it ends in
                      // the same catch as any ErrorValue thrown inside LoadLUTFile.
                      const ErrorValue loaded = lut.LoadLUTFile(name);
                      if (loaded.isError()) {
                          throw loaded;
                      }
                  } catch (const ErrorValue& failure) {
                      // The failure is reported through result with the node id in front; it is
                      // not rethrown, and the handler still answers true.
                      result.setError(Failed, "%s: cannot process message: %s",
                                      getId().toString().c_str(), failure.getMsg().c_str());
                  }
                  return true;
              }),
      preLutMatrixParameter(parameters, "PreLUTMatrix", MessageTypeString, "",
                            [this](const NamedValue& message, MsgResult&) {
                                // Both matrix parameters share receiveMatrix; only the target
                                // matrix and its debug label differ.
                                return receiveMatrix(message, preLutMatrix, "PreLUTMatrix");
                            }),
      postLutMatrixParameter(parameters, "PostLUTMatrix", MessageTypeString, "",
                             [this](const NamedValue& message, MsgResult&) {
                                 return receiveMatrix(message, postLutMatrix, "PostLUTMatrix");
                             }),
      colorBalanceRed(parameters, "setColorBalanceRed", "1.0", finiteValue),
      colorBalanceGreen(parameters, "setColorBalanceGreen", "1.0", finiteValue),
      colorBalanceBlue(parameters, "setColorBalanceBlue", "1.0", finiteValue),
      weightRedGreen(parameters, "setWeightRedGreen", "1.0", finiteValue),
      alternatingWeightRedGreen(parameters, "setAlternatingWeightRedGreen", "false"),
      zokInputDomain(parameters, "setZokInputDomain", "lin16", domainCheck("input"),
                     {"lin16", "log12"}),
      zokInternalDomain(parameters, "setZokInternalDomain", "log12", domainCheck("internal"),
                        {"lin16", "log12"}),
      zokOutputDomain(parameters, "setZokOutputDomain", "lin16", domainCheck("output"),
                      {"lin16", "log12"}),
      highSpeedTabs(parameters, "setDebayerHighSpeedTabs", "8"),
      highSpeedSharpnessG(parameters, "setDebayerHighSpeedSharpnessG", "1.0", finiteValue),
      highSpeedSharpnessRB(parameters, "setDebayerHighSpeedSharpnessRB", "1.0", finiteValue),
      highSpeedIgnoreDeadPix(parameters, "setDebayerHighSpeedIgnoreDeadPix", "false"),
      camTabsG(parameters, "setDebayerHighSpeedCamTabsG", "6"),
      camTabsRB(parameters, "setDebayerHighSpeedCamTabsRB", "3"),
      camSharpnessG(parameters, "setDebayerHighSpeedCamSharpnessG", "1.25", finiteValue),
      camSharpnessRB(parameters, "setDebayerHighSpeedCamSharpnessRB", "2.0", finiteValue),
      camCutoffG(parameters, "setDebayerHighSpeedCamCutoffG", "0.74", finiteValue),
      camCutoffRB(parameters, "setDebayerHighSpeedCamCutoffRB", "0.75", finiteValue),
      camUmaskG(parameters, "setDebayerHighSpeedCamUmaskG", "0.0", finiteValue),
      camUmaskRB(parameters, "setDebayerHighSpeedCamUmaskRB", "0.0", finiteValue),
      imageDataOffset(parameters, "setImageDataOffsetValue", "0"),
      stripeOverlap(parameters, "setStripeOverlap", "4"),
      numCpuThreads(parameters, "setNumCpuThreads", "1"),
      threadingModel(
          parameters, "setThreadingModel", "default",
          [this](const std::string& name) {
              // checkThreadingModel decides which names are valid; its error is returned with the
              // node id prefixed by cannotProcess.
              const ErrorValue checked = checkThreadingModel(name);
              return checked.isError() ? cannotProcess(checked) : ErrorValue();
          },
          getThreadingModelNames()),
      threadingGroupId(parameters, "setThreadingGroupId", "default") {
    // Changes to model or group only set threadingChanged; applyThreading reconfigures the
    // processors at the start of the next frame, not inside the message.
    threadingModel.whenChanged([this] { threadingChanged = true; });
    threadingGroupId.whenChanged([this] { threadingChanged = true; });
}

NodeImgProcDeBayering::~NodeImgProcDeBayering() = default;

// Wraps another error's text as "<node id>: cannot process message: <text>", the form the
// parameter checks return.
ErrorValue NodeImgProcDeBayering::cannotProcess(const ErrorValue& failure) const {
    return ErrorValue("%s: cannot process message: %s", getId().toString().c_str(),
                      failure.getMsg().c_str());
}

// Builds the check shared by the three ZOK domain parameters; which names the domain in the error,
// so "internal" with the value lin8 gives "invalid ZOK internal domain lin8 , must be lin16 or
// log12". The lambda keeps the which pointer, so it must point at storage that outlives the node,
// as the string literals in the constructor do.
NodeParameter<std::string>::Check NodeImgProcDeBayering::domainCheck(const char* which) {
    return [this, which](const std::string& name) {
        if (name == "lin16" || name == "log12") {
            return ErrorValue();
        }
        return cannotProcess(
            ErrorValue("invalid ZOK %s domain %s , must be lin16 or log12", which, name.c_str()));
    };
}

// Returns true exactly when the text differs from the matrix's current definition; the SetMatrix
// result is dropped, so a refused text still counts as a change.
bool NodeImgProcDeBayering::receiveMatrix(const NamedValue& message, LUTMatrix& matrix,
                                          const char* label) {
    const std::string& text = boost::any_cast<const std::string&>(message.value);
    bool changed = false;
    if (text != matrix.getDefinition()) {
        // A refused definition is kept as given; nothing reads the matrices.
        static_cast<void>(matrix.SetMatrix(text));
        changed = true;
    }
    // The debug dump runs on every receipt of a non-identity matrix, also when the text was
    // unchanged.
    if (!matrix.isIdentity()) {
        debug("*** %s \n[%s] %s", label, text.c_str(), matrix.toString().c_str());
    }
    return changed;
}

// Method messages bypass NodeImgProcMonadic entirely; setDirty is called only when DebayerNodeBase
// reports dirty outputs.
Node::MsgResult NodeImgProcDeBayering::receiveMsg(const NamedValue& message) {
    if (message.name == kMethodMessage) {
        MsgResult result = DebayerNodeBase::receiveMsg(message);
        if (result.outputsDirty) {
            setDirty();
        }
        return result;
    }
    MsgResult result = NodeImgProcMonadic::receiveMsg(message);
    // Any result other than Handled is passed back untouched and nothing is logged.
    if (result.returnType != Handled) {
        return result;
    }
    // Names and log lines of the parameters echoed to the debug log; the table is indexed in step
    // with values below, so both must keep the same order and length.
    static const struct {
        const char* name;
        const char* line;
    } kLogged[] = {
        {"threshold", "*** Directional Reconstruction Threshold"},
        {"ImageBitDepth", "*** Image Bit Depth"},
        {"SaturationCorrection", "*** SaturationCorrection"},
        {"DeSaturationGain", "*** DeSaturationGain"},
        {"DeSaturationOffset", "*** DeSaturationOffset"},
        {"borderhandling", "*** BorderHandling"},
        {"XTalkCorrect", "*** XTalkCorrect"},
    };
    // Read after the base class processed the message; the three booleans print as 1 or 0.
    const int values[] = {threshold,           imageBitDepth,      saturationCorrection ? 1 : 0,
                          deSaturationGain,    deSaturationOffset, borderHandling ? 1 : 0,
                          xTalkCorrect ? 1 : 0};
    for (size_t i = 0; i < sizeof(kLogged) / sizeof(kLogged[0]); ++i) {
        if (message.name == kLogged[i].name) {
            debug("%s %i", kLogged[i].line, values[i]);
        }
    }
    return result;
}

namespace {
// Clamps a tap count to 4..16: 2 becomes 4, 8 stays 8, 20 becomes 16.
int32_t highSpeedTabCount(int tabs) {
    return std::min(std::max(tabs, 4), 16);
}
}  // namespace

// Block b of output rows reads input rows from 6b - k on, k = (n - 2) / 2, for
// every colour; a tap on window row 0 of the odd row lattice would be clamped,
// so the rows above cover k whole. Below, the taps of block b reach n - 2 - k
// rows past its last row 6b + 5. Fewer rows would clamp taps at the window.
int32_t NodeImgProcDeBayering::highSpeedOverlapAbove() const {
    // With the default 8 taps, shift is 3 and rounds up to 6 rows; 16 taps give shift 7 and 12
    // rows, always whole blocks of 6.
    const int32_t shift = (highSpeedTabCount(highSpeedTabs) - 2) / 2;
    return (shift + 5) / 6 * 6;
}

int32_t NodeImgProcDeBayering::highSpeedOverlapBelow() const {
    const int32_t tabs = highSpeedTabCount(highSpeedTabs);
    // The taps left after the shift: 8 taps give 6 - 3 = 3 rows, 16 give 14 - 7 = 7, 5 give 3 - 1
    // = 2.
    return tabs - 2 - (tabs - 2) / 2;
}

int32_t NodeImgProcDeBayering::verySimpleOverlap() const {
    // Negative values become 0 and values above 1 << 20 are capped, so the + 1 below cannot
    // overflow.
    const int32_t overlap = std::min(std::max(static_cast<int>(stripeOverlap), 0), 1 << 20);
    // Rounds up to an even row count: 3 becomes 4, 4 stays 4, 0 stays 0.
    return (overlap + 1) & ~1;
}

// Extra minimum size on top of the method's own; checkInput takes the larger of the two per
// dimension, so this can only tighten the check.
void NodeImgProcDeBayering::setLeastMosaic(int32_t cols, int32_t rows) {
    leastCols_ = cols;
    leastRows_ = rows;
}

// numCpuThreads clamped to 1..kMaxThreads, so 0 or a negative count runs on one thread; callers
// test threadCount() < 2 to pick their serial paths.
int32_t NodeImgProcDeBayering::threadCount() const {
    return std::min(std::max(static_cast<int>(numCpuThreads), 1),
                    GenericParallelProcessor::kMaxThreads);
}

// The ports passed in are ignored; computeFrame reads inPort and writes outPort itself.
void NodeImgProcDeBayering::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        try {
            computeFrame();
        } catch (const std::bad_alloc&) {
            throw ErrorValue("cannot allocate the working memory of debayer method %s",
                             debayerMethodName(debayerMethod) != nullptr
                                 ? debayerMethodName(debayerMethod)
                                 : "?");
        }
    } catch (const ErrorValue& failure) {
        // Every failure is logged here and rethrown with the node id added as a further message.
        error("process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}

// Throws on the first problem found: a method without a name, an input with no planes, a size
// outside the allowed range, or an ImageBitDepth other than 12, 14 or 16.
void NodeImgProcDeBayering::checkInput(const Image& in) const {
    const char* name = debayerMethodName(debayerMethod);
    if (name == nullptr) {
        throw ErrorValue("internal error: invalid value %d of debayer method", debayerMethod);
    }
    if (in.colors() < 1) {
        throw ErrorValue("debayer method %s needs a mosaic, the input image has no planes", name);
    }
    // Example: DebayerZokMix1A with leastRows_ 10 and leastCols_ 2 needs 10 rows and 4 columns.
    MethodMinimum minimum = minimumOf(debayerMethod);
    minimum.rows = std::max(minimum.rows, leastRows_);
    minimum.cols = std::max(minimum.cols, leastCols_);
    // The message gives sizes as width x height, that is columns before rows, the reverse of the
    // checks.
    if (in.rows() < minimum.rows || in.cols() < minimum.cols || in.rows() > 65535 ||
        in.cols() > 65535) {
        throw ErrorValue(
            "debayer method %s cannot take a mosaic of %d x %d samples (width x "
            "height from %d x %d to 65535 x 65535)",
            name, in.cols(), in.rows(), minimum.cols, minimum.rows);
    }
    const int depth = imageBitDepth;
    if (depth != 12 && depth != 14 && depth != 16) {
        throw ErrorValue("unsupported bit depth %d. Must be 12,14 or 16", depth);
    }
}

// Works in place unless the input is shared or the node has read-only access; then plane 0 is
// copied into workCopy_, a member resized each frame, so the later in-place scaling never writes
// the upstream image.
Image& NodeImgProcDeBayering::workingInput(Image& in) {
    if (!inPort.sharedInput && getDataAccessPolicy() != DataAccessRead) {
        return in;
    }
    workCopy_.resize(1, in.rows(), in.cols(), alignment, *allocator);
    Brovik::matcopy(workCopy_.color(0), in.color(0));
    return workCopy_;
}

int NodeImgProcDeBayering::scaleShift() const {
    return SampleScaling::scaleShiftOf(imageBitDepth);
}

// Rewrites every sample of plane 0 in place by scaleShift; a shift of 0 leaves the mosaic as it
// is.
void NodeImgProcDeBayering::scaleToSixteenBits(Image& mosaic) {
    const int shift = scaleShift();
    if (shift == 0) {
        return;
    }
    // One thread scales row by row here; more threads go through scalingProcessor.
    if (threadCount() < 2) {
        Brovik::matrix<unsigned short>& plane = mosaic.color(0);
        for (int32_t r = 0; r < plane.rows(); ++r) {
            SampleScaling::scaleSamples(plane.row(r), plane.cols(), shift);
        }
        return;
    }
    scalingProcessor.setUp(&mosaic, shift);
    static_cast<void>(scalingProcessor.setNumThreads(threadCount()));
    const ErrorValue ran = scalingProcessor.run();
    // The processor's image pointer is cleared before the error is checked, so no pointer to this
    // frame stays behind even when the run failed.
    scalingProcessor.setUp(nullptr, 0);
    if (ran.isError()) {
        throw ran;
    }
}

// Scales plane 0 from firstRow to its end; the striped paths use it for an odd last row their
// even-sized stripes never read.
void NodeImgProcDeBayering::scaleRowsFrom(Image& mosaic, int32_t firstRow) const {
    Brovik::matrix<unsigned short>& plane = mosaic.color(0);
    for (int32_t r = firstRow; r < plane.rows(); ++r) {
        SampleScaling::scaleSamples(plane.row(r), plane.cols(), scaleShift());
    }
}

// Pushes the threading model and group id to all five processors in turn; failures from HighSpeedA
// and Bilinear abort with a message naming the processor.
void NodeImgProcDeBayering::applyThreading() {
    const std::string& model = threadingModel;
    const std::string& group = threadingGroupId;
    auto require = [](const ErrorValue& result, const char* context) {
        if (result.isError()) {
            ErrorValue failure = result;
            throw failure.addMessage("%s", context);
        }
    };
    require(highSpeedAProcessor.setThreadingModel(model),
            "setThreadingModel for HighSpeedA stripe processor failed.");
    require(bilinearProcessor.setThreadingModel(model),
            "setThreadingModel for Bilinear stripe processor failed.");
    require(highSpeedAProcessor.setThreadGroupId(group),
            "setThreadGroupId for HighSpeedA stripe processor failed.");
    require(bilinearProcessor.setThreadGroupId(group),
            "setThreadGroupId for Bilinear stripe processor failed.");
    // The scaling pass runs like the Bilinear stripes; the model passed above.
    static_cast<void>(scalingProcessor.setThreadingModel(model));
    static_cast<void>(scalingProcessor.setThreadGroupId(group));
    ThreadingMode mode = THREADING_DEFAULT;
    // The model name must parse into a ThreadingMode; an unparsable name stops here, after the
    // first processors were already set.
    require(parseThreadingModel(model, &mode), "Threading model not valid.");
    // The overlap processors always run on a pool: the group's shared one,
    // or their own.
    const bool pool = mode == THREADING_PTHREAD_POOL || mode == THREADING_SHARED_PTHREAD_POOL;
    // A shared-pool model keeps THREADING_SHARED_PTHREAD_POOL and gets the group id below; any
    // non-pool mode becomes THREADING_PTHREAD_POOL and leaves the group id of these two unset.
    const int32_t poolMode = pool ? mode : THREADING_PTHREAD_POOL;
    require(parallelProcessor.setThreadingMode(poolMode),
            "setThreadingModel failed for stripe processor");
    require(zokProcessor.setThreadingMode(poolMode),
            "setThreadingModel failed for ZOK stripe processor");
    if (pool) {
        require(parallelProcessor.setThreadGroupId(group),
                "setThreadGroupId failed for stripe processor");
        require(zokProcessor.setThreadGroupId(group),
                "setThreadGroupId failed for ZOK stripe processor");
    }
}

// checkInput runs before any copy or scaling, and workingInput must choose the copy before
// anything writes the samples.
void NodeImgProcDeBayering::computeFrame() {
    Image& in = inPort.getData();
    checkInput(in);
    Image& mosaic = workingInput(in);
    // Created on the first frame and kept afterwards.
    if (!debayerInstance) {
        debayerInstance = std::make_unique<DeBayer<16>>();
    }
    // Threading first: the scaling pass runs on the node's threads too.
    if (threadingChanged) {
        applyThreading();
        threadingChanged = false;
    }
    switch (debayerMethod) {
        case DebayerZok1A:
        case DebayerZok1B:
        case DebayerZokSharp:
        case DebayerZokHw:
            // These single-pass engines and the default full-size path need the whole mosaic at 16
            // bits before they start; the other paths scale inside their stripes or row callbacks.
            scaleToSixteenBits(mosaic);
            runZokSinglePass(mosaic);
            break;
        case DebayerBilinear:
        case DebayerSeparate:
            runHalfSize(mosaic);
            break;
        case DebayerZokMix1A:
        case DebayerZokMix1B:
        case DebayerZokMix1C:
        case DebayerVerySimpleMethod:
            runZokStriped(mosaic);
            break;
        case DebayerHighSpeedA:
            runHighSpeedA(mosaic);
            break;
        case DebayerHighSpeedACam:
            runHighSpeedACam(mosaic);
            break;
        default:
            scaleToSixteenBits(mosaic);
            runFullSize(mosaic);
            break;
    }
    // Metadata is copied only after a path produced the output without throwing.
    outPort.setMetaData(inPort.getMetaData());
}

// Maps the area starting at (firstRow, firstCol) with rows x cols samples of source into view and
// returns view, so callers can bind it in one line.
Image& NodeImgProcDeBayering::mapView(Image& view, const Image& source, int32_t firstRow,
                                      int32_t rows, int32_t firstCol, int32_t cols) {
    view.map(source, Brovik::AOI(firstRow, rows, firstCol, cols));
    return view;
}

// Drops the three per-frame views so none keeps referring to this frame's images.
void NodeImgProcDeBayering::releaseViews() {
    mosaicView_.clear();
    outputView_.clear();
    interiorView_.clear();
}

// Reconstructs at full resolution on the even part of the mosaic: for 1081 x 1921 samples the
// workers get 1080 x 1920, and repeatLastRowAndColumn fills the last row and column of the 1081 x
// 1921 output.
void NodeImgProcDeBayering::runFullSize(Image& mosaic) {
    const int32_t rows = mosaic.rows();
    const int32_t cols = mosaic.cols();
    const int32_t evenRows = rows & ~1;
    const int32_t evenCols = cols & ~1;
    const Image& evenMosaic = mapView(mosaicView_, mosaic, 0, evenRows, 0, evenCols);
    // The workers take their windows from the mosaic, with the border folded
    // in, so no full-size copy is made before the stripes start.
    auto run = [&](Image& target, int32_t border) {
        parallelProcessor.setUp(&target, &evenMosaic, border, threshold, borderHandling,
                                debayerMethod);
        static_cast<void>(parallelProcessor.setNumThreads(threadCount()));
        const ErrorValue ran = parallelProcessor.run();
        // Pointers are cleared before the error is checked, as in scaleToSixteenBits.
        parallelProcessor.setUp(nullptr, nullptr, 0, threshold, borderHandling, debayerMethod);
        if (ran.isError()) {
            throw ran;
        }
    };
    if (!borderHandling) {
        // Without border handling the workers write straight into the output through its
        // even-sized view.
        Image& out = produceImage(outPort, 3, rows, cols);
        Image& evenOut = mapView(outputView_, out, 0, evenRows, 0, evenCols);
        run(evenOut, 0);
        repeatLastRowAndColumn(out, evenRows, evenCols);
        releaseViews();
        return;
    }
    // A fixed text, so that a warm frame formats nothing.
    static const std::string kBorderLine = "process: Using special border handling.";
    debug(kBorderLine);
    // The bordered image stays from frame to frame; it is reallocated only
    // when the mosaic's size changes.
    constexpr int32_t kBorder = 4;
    // For a 1080 x 1920 mosaic this is 3 planes of 1088 x 1928, a 4-sample frame on every side,
    // made with a default ImgAlignment rather than the node's alignment.
    bordered_.resize(3, evenRows + 2 * kBorder, evenCols + 2 * kBorder, Brovik::ImgAlignment(),
                     *allocator);
    run(bordered_, kBorder);
    const Image& interior = mapView(interiorView_, bordered_, kBorder, evenRows, kBorder, evenCols);
    // With even dimensions the interior view itself becomes the output and no image is produced;
    // otherwise it is copied plane by plane into the image from produceImage.
    if (evenRows == rows && evenCols == cols) {
        outPort.setImage(interior);
        releaseViews();
        return;
    }
    Image& out = produceImage(outPort, 3, rows, cols);
    Image& evenOut = mapView(outputView_, out, 0, evenRows, 0, evenCols);
    for (int32_t k = 0; k < 3; ++k) {
        Brovik::matcopy(evenOut.color(k), interior.color(k));
    }
    repeatLastRowAndColumn(out, evenRows, evenCols);
    releaseViews();
}

// Produces one output pixel per 2 x 2 cell: 1081 x 1921 samples give a 540 x 960 image from the
// top-left 1080 x 1920.
void NodeImgProcDeBayering::runHalfSize(Image& mosaic) {
    const int32_t rows = mosaic.rows() / 2;
    const int32_t cols = mosaic.cols() / 2;
    const Image& evenMosaic = mapView(mosaicView_, mosaic, 0, 2 * rows, 0, 2 * cols);
    Image& out = produceImage(outPort, 3, rows, cols);
    bilinearProcessor.setUp(&evenMosaic, &out, debayerMethod);
    // The stripes scale the mosaic rows they read through this pointer and shift; both are reset
    // after the run.
    bilinearProcessor.scaledMosaic = &mosaic;
    bilinearProcessor.scaleShift = scaleShift();
    bilinearProcessor.setNumRows(static_cast<uint32_t>(rows));
    static_cast<void>(bilinearProcessor.setNumThreads(threadCount()));
    const ErrorValue ran = bilinearProcessor.run();
    bilinearProcessor.setUp(nullptr, nullptr, debayerMethod);
    bilinearProcessor.scaledMosaic = nullptr;
    releaseViews();
    // The stripes scaled the rows they read; an odd last row is left.
    scaleRowsFrom(mosaic, 2 * rows);
    // The error is thrown only after the processor and views are reset and the odd last row is
    // scaled.
    if (ran.isError()) {
        throw ran;
    }
}

// Full-resolution ZOK mix and very-simple methods run in overlapping stripes over the even part of
// the mosaic; the overlap is the even-rounded stripeOverlap for the very-simple method and
// kReachAbove for the others.
void NodeImgProcDeBayering::runZokStriped(Image& mosaic) {
    const int32_t rows = mosaic.rows();
    const int32_t cols = mosaic.cols();
    const int32_t evenRows = rows & ~1;
    const int32_t evenCols = cols & ~1;
    const Image& evenMosaic = mapView(mosaicView_, mosaic, 0, evenRows, 0, evenCols);
    Image& out = produceImage(outPort, 3, rows, cols);
    Image& evenOut = mapView(outputView_, out, 0, evenRows, 0, evenCols);
    const int32_t overlap = debayerMethod == DebayerVerySimpleMethod
                                ? verySimpleOverlap()
                                : static_cast<int32_t>(zok_lowmem::kReachAbove);
    zokProcessor.setUp(&evenMosaic, &evenOut, overlap, threshold, debayerMethod);
    // The stripes scale the rows they read.
    zokProcessor.scaledMosaic = &mosaic;
    zokProcessor.scaleShift = scaleShift();
    static_cast<void>(zokProcessor.setNumThreads(threadCount()));
    const ErrorValue ran = zokProcessor.run();
    // scaleSharedRows is called even when the run failed, before the processor is reset.
    zokProcessor.scaleSharedRows();
    zokProcessor.setUp(nullptr, nullptr, overlap, threshold, debayerMethod);
    zokProcessor.scaledMosaic = nullptr;
    releaseViews();
    scaleRowsFrom(mosaic, evenRows);
    if (ran.isError()) {
        throw ran;
    }
    // Reached only when the run succeeded.
    repeatLastRowAndColumn(out, evenRows, evenCols);
}

// Runs one ZOK engine over the whole even mosaic; the four planes are the mosaic and the three
// output colours, in that order.
void NodeImgProcDeBayering::runZokSinglePass(Image& mosaic) {
    const int32_t rows = mosaic.rows();
    const int32_t cols = mosaic.cols();
    const int32_t evenRows = rows & ~1;
    const int32_t evenCols = cols & ~1;
    Image& evenMosaic = mapView(mosaicView_, mosaic, 0, evenRows, 0, evenCols);
    Image& out = produceImage(outPort, 3, rows, cols);
    Image& evenOut = mapView(outputView_, out, 0, evenRows, 0, evenCols);
    // The samples are 16-bit now, whatever depth they came in.
    DebayerPlane planes[4] = {planeOf(evenMosaic.color(0)), planeOf(evenOut.color(0)),
                              planeOf(evenOut.color(1)), planeOf(evenOut.color(2))};
    // threshold passes through int before becoming the engine's unsigned value.
    const uint32_t engineThreshold = static_cast<uint32_t>(static_cast<int>(threshold));
    switch (debayerMethod) {
        case DebayerZok1A:
        case DebayerZok1B:
            if (!lowmem_.init(&planes[0], &planes[1], &planes[2], &planes[3], 0, 1, 0, 16,
                              engineThreshold)) {
                throw ErrorValue("error initializing ZOK (lowmem)");
            }
            // Zok1B selects variant 1 and Zok1A variant 0 of the same lowmem engine.
            lowmem_.variant = debayerMethod == DebayerZok1B ? 1 : 0;
            lowmem_.run(1, 1);
            break;
        case DebayerZokSharp:
            if (!sharp_.init(&planes[0], &planes[1], &planes[2], &planes[3], engineThreshold)) {
                throw ErrorValue("error initializing ZOK-sharp");
            }
            sharp_.refine = 0;
            sharp_.run(1, 1);
            break;
        // Only DebayerZokHw reaches this case, since computeFrame sends only the four ZOK
        // single-pass methods here.
        default:
            if (!hw_.init(&planes[0], &planes[1], &planes[2], &planes[3], 0, 1, 0, 16,
                          engineThreshold)) {
                throw ErrorValue("error initializing ZOK-hw");
            }
            hw_.run(1, 1);
            break;
    }
    // The engines fill only the even area; the odd row and column are copied in afterwards.
    repeatLastRowAndColumn(out, evenRows, evenCols);
    releaseViews();
}

// Output is two thirds of the mosaic in each dimension, rounded down: 1080 x 1920 gives 720 x
// 1280, and 1081 rows also give 720 since 2162 / 3 is 720.
void NodeImgProcDeBayering::runHighSpeedA(Image& mosaic) {
    const int32_t rows = mosaic.rows();
    const int32_t cols = mosaic.cols();
    Image& out = produceImage(outPort, 3, 2 * rows / 3, 2 * cols / 3);
    // With two or more threads the stripe processor does the work and scales rows as it reads
    // them; one thread uses a single engine kept across frames.
    if (threadCount() >= 2) {
        // The stripes scale the samples as they read them.
        highSpeedAProcessor.setNumRows(static_cast<uint32_t>(rows));
        static_cast<void>(highSpeedAProcessor.setNumThreads(threadCount()));
        highSpeedAProcessor.setUp(&mosaic, &out, scaleShift());
        const ErrorValue ran = highSpeedAProcessor.run();
        highSpeedAProcessor.scaleSharedRows();
        highSpeedAProcessor.setUp(nullptr, nullptr);
        if (ran.isError()) {
            throw ran;
        }
        return;
    }
    if (!highSpeedA_) {
        highSpeedA_ = std::make_unique<Debayer_HighSpeed_A>();
    }
    Debayer_HighSpeed_A& engine = *highSpeedA_;
    // setSize runs every frame, so a size change between frames is taken up by the kept engine.
    requireSuccess(engine.setSize(cols, rows), "failed to create Debayer_HighSpeed_A");
    // The raw highSpeedTabs value is handed over here; only the overlap helpers clamp it.
    engine.setTabs(highSpeedTabs);
    // Sharpness below 1.0 is raised to 1.0.
    engine.sharpness_g = std::max(static_cast<double>(highSpeedSharpnessG), 1.0);
    engine.sharpness_rb = std::max(static_cast<double>(highSpeedSharpnessRB), 1.0);
    engine.ignore_dead_pixels = 0;
    // aimHighSpeedOutput returns whether the engine writes straight into out; if not, the result
    // is copied out after process.
    const bool direct = aimHighSpeedOutput(engine, out, 0, out.rows());
    engine.prepare();
    // Context for bring: the plane to read and the shift applied while reading it.
    ScaledRows source{mosaic.color(0), scaleShift()};
    const HighSpeedResampler::RowSource mosaicRows{&ScaledRows::bring, &source};
    engine.process(&mosaicRows);
    // The engine is kept across frames, so its output target is cleared before out can go away.
    engine.clearOutputTarget();
    if (!direct) {
        copyHighSpeedOutput(engine, out, 0, 0, out.rows());
    }
}

void NodeImgProcDeBayering::ScaledRows::bring(void* context, HighSpeedResampler& engine,
                                              int32_t from, int32_t to) {
    // Each row is scaled in place while it is in the cache, then split into
    // the engine's lanes.
    ScaledRows& source = *static_cast<ScaledRows*>(context);
    // Scaling happens in place, so each row must be brought only once per frame.
    for (int32_t r = from; r < to; ++r) {
        unsigned short* samples = source.plane.row(r);
        SampleScaling::scaleSamples(samples, source.plane.cols(), source.shift);
        engine.setInputRow(r, samples);
    }
}

// Camera variant of the two-thirds resampler; it always runs on one engine kept across frames,
// with no multi-threaded path.
void NodeImgProcDeBayering::runHighSpeedACam(Image& mosaic) {
    const int32_t rows = mosaic.rows();
    const int32_t cols = mosaic.cols();
    Image& out = produceImage(outPort, 3, 2 * rows / 3, 2 * cols / 3);
    if (!highSpeedACam_) {
        highSpeedACam_ = std::make_unique<Debayer_HighSpeed_A_Cam>();
    }
    Debayer_HighSpeed_A_Cam& engine = *highSpeedACam_;
    requireSuccess(engine.setSize(cols, rows), "failed to create Debayer_HighSpeed_A_Cam");
    auto limit = [](double value, double low, double high) {
        return std::min(std::max(value, low), high);
    };
    const uint16_t tabsG = static_cast<uint16_t>(static_cast<int>(camTabsG));
    const uint16_t tabsRB = static_cast<uint16_t>(static_cast<int>(camTabsRB));
    // Taps are clamped to 4..16 for green and 2..8 for red and blue; a negative count wraps
    // through uint16_t to a large value and lands on the upper bound, so -1 becomes 16.
    engine.tabs_g = std::min<uint16_t>(std::max<uint16_t>(tabsG, 4), 16);
    engine.tabs_rb = std::min<uint16_t>(std::max<uint16_t>(tabsRB, 2), 8);
    // The low bit of the clamped red/blue tap count: 3 taps give 1, 4 give 0.
    engine.odd_phase = static_cast<uint8_t>(engine.tabs_rb & 1);
    // Sharpness is held to 0..5, cutoff to 0..1 and umask to 0..2, so camSharpnessRB 7.0 is used
    // as 5.0.
    engine.sharpness_g = limit(camSharpnessG, 0.0, 5.0);
    engine.sharpness_rb = limit(camSharpnessRB, 0.0, 5.0);
    engine.cutoff_g = limit(camCutoffG, 0.0, 1.0);
    engine.cutoff_rb = limit(camCutoffRB, 0.0, 1.0);
    engine.umask_g = limit(camUmaskG, 0.0, 2.0);
    engine.umask_rb = limit(camUmaskRB, 0.0, 2.0);
    engine.ignore_dead_pixels = 0;
    // The log line shows the parameters as set, before clamping, so 7.0 still prints as 7.0;
    // snprintf truncates it to 255 characters.
    char settings[256];
    snprintf(settings, sizeof(settings), "tabs %d %d  sharp %f %f  cutoff %f %f  umask %f %f",
             static_cast<int>(camTabsG), static_cast<int>(camTabsRB),
             static_cast<double>(camSharpnessG), static_cast<double>(camSharpnessRB),
             static_cast<double>(camCutoffG), static_cast<double>(camCutoffRB),
             static_cast<double>(camUmaskG), static_cast<double>(camUmaskRB));
    // Logged only when a logger instance exists.
    if (BasicLogger* logger = BasicLogger::instance()) {
        logger->message("HighSpeedACam:  %s", settings);
    }
    const bool direct = aimHighSpeedOutput(engine, out, 0, out.rows());
    engine.prepare();
    ScaledRows source{mosaic.color(0), scaleShift()};
    const HighSpeedResampler::RowSource mosaicRows{&ScaledRows::bring, &source};
    engine.process(&mosaicRows);
    engine.clearOutputTarget();
    if (!direct) {
        copyHighSpeedOutput(engine, out, 0, 0, out.rows());
    }
}
