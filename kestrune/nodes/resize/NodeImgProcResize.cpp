/*
 * Resizes an image by resampling each colour plane, either to an explicit output size or by a
 * scale fraction, chosen at construction. Messages set the parameters. compute() calls resize(),
 * which applies pending threading settings, maps the input (optionally through an AOI), computes
 * the output size, optionally pads it for 8/3 downsampling, and then hands source and destination
 * views to the ParallelProcessor worker. The worker's processPlane picks a resampler by method
 * number and returns errors as values; resize() throws them, and compute() adds the node id. Scope
 * guards clear the member views and worker pointers when each frame ends, even on error.
 */
#include "nodes/resize/NodeImgProcResize.h"

#include <cmath>
#include <memory>

#include <boost/any.hpp>

#include "SarthIP/Resample.h"
#include "SarthIP/Resampler.h"
#include "framework/MessageAnswer.h"

namespace {

// "setMethodByName" knows only these four names.
int32_t methodByName(const std::string& name) {
    // Maps the message names to resampling method numbers. Any other name throws, and
    // storeMethodByName turns that into a refusal.
    if (name == "NN") {
        return Brovik::RESAMPLE_NN;
    }
    if (name == "bilinear") {
        return Brovik::RESAMPLE_BILINEAR;
    }
    if (name == "cspline") {
        return Brovik::RESAMPLE_GSL_CSPLINE;
    }
    if (name == "bicubic") {
        return Brovik::RESAMPLE_BICUBIC;
    }
    throw ErrorValue("unknown resampling method '%s'", name.c_str());
}

int64_t nextMultipleOf8(int64_t value) {
    // Rounds up to a multiple of 8: 13 gives 20/8*8 = 16, and 16 stays 16.
    return (value + 7) / 8 * 8;
}

}  // namespace

NodeImgProcResize::NodeImgProcResize(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator, bool sizeMode)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true),
      mSizeMode(sizeMode),
      mScaleDenominator(*this, {"setScaleFractionDenominator", "scaleFractionDenominator"}, "1",
                        [this](const int& value) {
                            // An empty ErrorValue means the value is accepted. Below 1, the text
                            // of a cannot-process answer for this node becomes the error.
                            if (value >= 1) {
                                return ErrorValue();
                            }
                            const MsgResult refused = cannotProcessMessageAnswer(
                                getId(),
                                ErrorValue("scale fraction denominator %d is below 1", value));
                            return ErrorValue("%s", refused.getMsg().c_str());
                        }),
      mMethodByName(parameters, {"setMethodByName", "methodByName"}, MessageTypeString, "bilinear",
                    [this](const NamedValue& message, MsgResult& result) {
                        return storeMethodByName(message, result);
                    }),
      mInputAOISetting(parameters, "setInputAOI", MessageTypeCustom, {"", std::nullopt},
                       [this](const NamedValue& message, MsgResult&) {
                           // boost::any_cast to a reference throws boost::bad_any_cast if the
                           // value is not an AOI.
                           mInputAOI = boost::any_cast<const Brovik::AOI&>(message.value);
                           return true;
                       }),
      mFor83DownSamplingSetting(parameters, "setFor83DownSampling", MessageTypeBool, "false",
                                [this](const NamedValue& message, MsgResult&) {
                                    mFor83DownSampling =
                                        boost::any_cast<const bool&>(message.value);
                                    return true;
                                }),
      mThreading(parameters,
                 ThreadingParameters::Form{{ThreadingParameters::kThreadCountName, "numCpuThreads"},
                                           {"0", std::string("1")},
                                           ThreadingParameters::kModelName,
                                           "default",
                                           false,
                                           false,
                                           {"", std::nullopt},
                                           true}) {
    // Logs each change of the stored method. storeMethodByName also logs when it marks outputs
    // dirty.
    mMethod.whenChanged(
        [this] { debug("desired method changed to %s", Brovik::resamplingMethodName(mMethod)); });
    // Registers the worker with the threading settings.
    mThreading.add(mPlanesProcessor);
}

NodeImgProcResize::~NodeImgProcResize() = default;

// Sorts parameters for listing: the output sides belong to size mode, the scale fraction and
// anamorph to scale mode, the AOI and 8/3 settings to neither, and the rest to both.
NodeImgProcResize::ListedBy NodeImgProcResize::listedBy(const NodeParameterBase& parameter) const {
    if (&parameter == &mOutputWidth || &parameter == &mOutputHeight) {
        return ListedBy::SizeType;
    }
    if (&parameter == &mScaleNumerator || &parameter == &mScaleDenominator ||
        &parameter == &mScaleAnamorph) {
        return ListedBy::ScaleType;
    }
    if (&parameter == &mInputAOISetting || &parameter == &mFor83DownSamplingSetting) {
        return ListedBy::Neither;
    }
    return ListedBy::Both;
}

// Returns whether outputs become dirty. It returns false for an unknown name (with the refusal in
// result), for the current method, and while disabled, although the new method is stored even
// then.
bool NodeImgProcResize::storeMethodByName(const NamedValue& message, MsgResult& result) {
    int32_t method = 0;
    try {
        method = methodByName(boost::any_cast<const std::string&>(message.value));
    } catch (const ErrorValue& failure) {
        result = cannotProcessMessageAnswer(getId(), failure);
        return false;
    }
    if (method == mMethod) {
        return false;
    }
    mMethod = method;
    if (disabled) {
        return false;
    }
    debug("desired method changed to %s", Brovik::resamplingMethodName(method));
    return true;
}

void NodeImgProcResize::computeOutputSize(int32_t inWidth, int32_t inHeight) {
    // In size mode, a zero side follows the input's aspect ratio: a 1920×1080 input with height
    // 540 gives width trunc(1920/(1080/540)) = 960. With both sides 0 the result is 0, which fails
    // the range check.
    double width = mOutputWidth;
    double height = mOutputHeight;
    if (mSizeMode) {
        if (mOutputWidth == 0) {
            width = std::trunc(inWidth / (inHeight / height));
        } else if (mOutputHeight == 0) {
            height = std::trunc(inHeight / (inWidth / width));
        }
    } else {
        if (mScaleDenominator < 1) {
            throw ErrorValue("scale fraction denominator %d is below 1", mScaleDenominator.get());
        }
        // 64 bits: a large numerator must not wrap.
        const int64_t scaledWidth =
            static_cast<int64_t>(inWidth) * mScaleNumerator / mScaleDenominator;
        int64_t scaledHeight = static_cast<int64_t>(inHeight) * mScaleNumerator / mScaleDenominator;
        if (mScaleAnamorph) {
            scaledHeight /= 2;
        }
        width = static_cast<double>(scaledWidth);
        height = static_cast<double>(scaledHeight);
    }
    // Checked before any conversion or allocation: the sizes come from messages.
    if (!(width >= 1.0 && width <= kMaxOutputSide && height >= 1.0 && height <= kMaxOutputSide)) {
        throw ErrorValue("invalid output image size %gx%g (each side must be 1 to %d)", width,
                         height, kMaxOutputSide);
    }
    // Writes the sizes back, so a derived side replaces the 0 that asked for it.
    mOutputWidth = static_cast<int32_t>(width);
    mOutputHeight = static_cast<int32_t>(height);
}

void NodeImgProcResize::resize() {
    // Pending thread settings are applied first, so a bad one fails the frame before any work is
    // done.
    const ErrorValue configured = mThreading.applyIfPending();
    if (configured.isError()) {
        throw configured;
    }
    const Image& input = inPort.getData();
    if (input.colors() < 3 || input.colors() > 5) {
        throw ErrorValue("invalid number of colors");
    }
    if (input.cols() < 1 || input.rows() < 1) {
        throw ErrorValue("invalid image dimensions");
    }
    // The AOI is used only when both its sides are at least 1.
    const bool useArea = mInputAOI.w >= 1 && mInputAOI.h >= 1;
    // Views kept in members keep their plane lists' room from frame to frame;
    // they hold the planes only while the frame runs.
    struct FrameViews {
        NodeImgProcResize& node;
        // Clears the views on every exit from resize(), including throws.
        ~FrameViews() {
            node.mSourceView.clear();
            node.mBorderView.clear();
            node.mDestinationView.clear();
        }
    } views{*this};
    Image& source = mSourceView;
    if (useArea) {
        source.map(input, mInputAOI);
    } else {
        source.map(input);
    }
    debug("input image %d x %d (mapped on AOI = %d)", source.rows(), source.cols(),
          useArea ? 1 : 0);

    // The output size comes from the whole input, not from the AOI view.
    computeOutputSize(input.cols(), input.rows());
    int64_t rows = mOutputHeight;
    int64_t cols = mOutputWidth;
    if (mFor83DownSampling) {
        // Pads each side to a multiple of 8 and adds a 12-pixel frame on every side, so 563 rows
        // become 568 + 24 = 592.
        const int64_t paddedRows = nextMultipleOf8(rows);
        const int64_t paddedCols = nextMultipleOf8(cols);
        if (paddedRows - rows > 7 || paddedCols - cols > 7) {
            throw ErrorValue("added more than 7 pixels to be a multiple of 8 ?!!?");
        }
        rows = paddedRows + 24;
        cols = paddedCols + 24;
    }
    Image& output = produceImage(outPort, input.colors(), static_cast<int32_t>(rows),
                                 static_cast<int32_t>(cols));
    Image& destination = mDestinationView;
    if (mFor83DownSampling) {
        // filterBorder is the padded area inside the frame. effective is its top-left part at the
        // requested size, so both the frame and the padding stay 0 from the fill.
        const Brovik::AOI filterBorder(12, static_cast<int32_t>(rows) - 24, 12,
                                       static_cast<int32_t>(cols) - 24);
        const Brovik::AOI effective(0, mOutputHeight, 0, mOutputWidth);
        // The border is never resampled into; it goes downstream as 0.
        for (Brovik::matrix<unsigned short>& plane : output.planes()) {
            plane.fill(0);
        }
        mBorderView.map(output, filterBorder);
        destination.map(mBorderView, effective);
        debug(
            "output image mapped for resizing %d x %d (from filterBorder %s and effective "
            "size %s)",
            destination.rows(), destination.cols(), filterBorder.toString().c_str(),
            effective.toString().c_str());
    } else {
        destination.map(output);
        debug("output image mapped for resizing %d x %d ", destination.rows(), destination.cols());
    }

    // The worker sees this frame's images only while it runs on them.
    struct WorkerImages {
        ParallelProcessor& worker;
        // Drops the worker's image pointers on every exit, so the worker never keeps views past
        // the frame.
        ~WorkerImages() {
            worker.mSource = nullptr;
            worker.mDestination = nullptr;
        }
    } frameImages{mPlanesProcessor};
    mPlanesProcessor.mSource = &source;
    mPlanesProcessor.mDestination = &destination;
    // Each factor is destination size over source size for its axis, so 960 columns from 1920 give
    // 0.5.
    mPlanesProcessor.mHorizontalFactor =
        static_cast<double>(destination.cols()) / static_cast<double>(source.cols());
    mPlanesProcessor.mVerticalFactor =
        static_cast<double>(destination.rows()) / static_cast<double>(source.rows());
    mPlanesProcessor.mMethod = mMethod;
    int32_t plane = 0;
    // With several threads, the worker is set up for three threads and run, and the plane loop
    // then starts at 3. Any failing step throws its error.
    if (mThreading.threadCount > 1) {
        ErrorValue result = mPlanesProcessor.setThreadingModel(mThreading.model);
        if (!result.isError()) {
            result = mPlanesProcessor.setThreadGroupId(mThreading.group);
        }
        if (!result.isError()) {
            result = mPlanesProcessor.setNumThreads(3);
        }
        if (!result.isError()) {
            result = mPlanesProcessor.run();
        }
        if (result.isError()) {
            throw result;
        }
        plane = 3;
    }
    // Colours beyond the third are resampled too: their planes must not go
    // downstream unwritten.
    for (; plane < input.colors(); ++plane) {
        const ErrorValue result = mPlanesProcessor.processPlane(plane);
        if (result.isError()) {
            throw result;
        }
    }

    debug("putting output image  =   %d   x   %d on outport", output.rows(), output.cols());
    // Clears outPort.dirty and passes on the input's metadata after all planes are written.
    outPort.dirty = false;
    outPort.setMetaData(inPort.getMetaData());
}

// Logs the failure, then rethrows a copy with an added line naming the node.
void NodeImgProcResize::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        resize();
    } catch (const ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}

// ---- the worker ----

namespace {

void setFactors(Brovik::Resampler<unsigned short>& resampler, double horizontal, double vertical) {
    // A non-positive horizontal factor leaves the resampler's own horizontal scale. A non-positive
    // vertical factor takes the horizontal scale.
    if (horizontal > 0.0) {
        resampler.setHorizontalScale(horizontal);
    }
    resampler.setVerticalScale(vertical > 0.0 ? vertical : resampler.horizontalScale());
}

}  // namespace

ErrorValue NodeImgProcResize::ParallelProcessor::processPlane(int32_t plane) {
    // Refuses to run without images; resize() sets them only for the duration of the frame.
    if (mSource == nullptr) {
        return ErrorValue("no input image");
    }
    if (mDestination == nullptr) {
        return ErrorValue("no output image");
    }
    try {
        const Brovik::matrix<unsigned short>& from = mSource->color(plane);
        Brovik::matrix<unsigned short>& to = mDestination->color(plane);
        // Equal sizes copy the plane without resampling.
        if (mHorizontalFactor == 1.0 && mVerticalFactor == 1.0) {
            Brovik::matcopy(to, from);
            return ErrorValue();
        }
        const char* name = Brovik::resamplingMethodName(mMethod);
        if (mMethod == Brovik::RESAMPLE_BILINEAR) {
            // Resample takes the vertical factor before the horizontal one.
            ErrorValue result =
                Brovik::Resample(to, from, mVerticalFactor, mHorizontalFactor, 0.0, 0.0, 0);
            if (result.isError()) {
                return ErrorValue("Failed to resample the image bilinearly: %s",
                                  result.getMsg().c_str());
            }
            return result;
        }
        if (mMethod == Brovik::RESAMPLE_NN) {
            if (Brovik::downsamplePlane_NN(to, from).isError()) {
                return ErrorValue("could not resample nearest neighbour");
            }
            return ErrorValue();
        }
        if (mMethod >= Brovik::RESAMPLE_BICUBIC && mMethod <= Brovik::RESAMPLE_BSPLINE_GR) {
            std::unique_ptr<Brovik::Resampler<unsigned short>> resampler;
            // Bicubic at exactly half size in both directions uses the dedicated reduce-by-2
            // resampler. Other methods in the range need a kernel, or the error below is returned.
            if (mMethod == Brovik::RESAMPLE_BICUBIC && mHorizontalFactor == 0.5 &&
                mVerticalFactor == 0.5) {
                resampler = std::make_unique<Brovik::BicubicReduceBy2<unsigned short>>();
            } else {
                auto generic = std::make_unique<Brovik::GenericResampler<unsigned short>>(
                    static_cast<uint32_t>(mMethod));
                if (generic->kernel() != nullptr) {
                    resampler = std::move(generic);
                }
            }
            if (!resampler) {
                return ErrorValue("could not create a %s resampler !", name);
            }
            setFactors(*resampler, mHorizontalFactor, mVerticalFactor);
            ErrorValue result = resampler->resample(to, from);
            return result.addMessage("could not resample %s", name);
        }
        if (mMethod >= Brovik::RESAMPLE_GSL_BILINEAR && mMethod <= Brovik::RESAMPLE_GSL_AKIMA) {
            Brovik::gslResampler<unsigned short> resampler(static_cast<uint32_t>(mMethod));
            setFactors(resampler, mHorizontalFactor, mVerticalFactor);
            ErrorValue result = resampler.resample(to, from);
            return result.addMessage("could not resample gsl");
        }
        ErrorValue undefined(" undefined resizing method. Please send a \"setMethod\" message");
        return undefined.addMessage(" could not resize");
    } catch (const ErrorValue& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return ErrorValue("could not resample plane %d: out of memory", plane);
    }
}
