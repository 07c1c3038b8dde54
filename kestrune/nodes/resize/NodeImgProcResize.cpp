#include "nodes/resize/NodeImgProcResize.h"

#include <cmath>
#include <memory>

#include "SarthIP/Resample.h"
#include "SarthIP/Resampler.h"

const char* const NodeImgProcResizePlugin::kSizeType = "resample";
const char* const NodeImgProcResizePlugin::kScaleType = "ResampleByScale";

namespace {

struct ResizeParameter {
    const char* type;
    const char* parameter;
    const char* message;
    uint32_t code;
    const char* defaultText;
};

const ResizeParameter kParameters[] = {
    {"resample", "width", "setOutputImgWidth", MessageTypeInt, "0"},
    {"resample", "height", "setOutputImgHeight", MessageTypeInt, "0"},
    {"resample", "method", "setMethod", MessageTypeInt, nullptr},
    {"resample", "methodByName", "setMethodByName", MessageTypeString, "bilinear"},
    {"resample", "numCpuThreads", "setNumCpuThreads", MessageTypeInt, "1"},
    {"resample", "setThreadingModel", "setThreadingModel", MessageTypeString, "default"},
    {"resample", "setThreadingGroupId", "setThreadingGroupId", MessageTypeString, nullptr},
    {"ResampleByScale", "scaleFractionNumerator", "setScaleFractionNumerator", MessageTypeInt, "0"},
    {"ResampleByScale", "scaleFractionDenominator", "setScaleFractionDenominator", MessageTypeInt,
     "1"},
    {"ResampleByScale", "scaleAnamorph", "setScaleAnamorph", MessageTypeBool, "false"},
    {"ResampleByScale", "method", "setMethod", MessageTypeInt, nullptr},
    {"ResampleByScale", "methodByName", "setMethodByName", MessageTypeString, "bilinear"},
    {"ResampleByScale", "numCpuThreads", "setNumCpuThreads", MessageTypeInt, "1"},
    {"ResampleByScale", "setThreadingModel", "setThreadingModel", MessageTypeString, "default"},
    {"ResampleByScale", "setThreadingGroupId", "setThreadingGroupId", MessageTypeString, nullptr},
};

bool isResizeType(const std::string& type) {
    return type == NodeImgProcResizePlugin::kSizeType ||
           type == NodeImgProcResizePlugin::kScaleType;
}

// "setMethodByName" knows only these four names.
int32_t methodByName(const std::string& name) {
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
    return (value + 7) / 8 * 8;
}

}  // namespace

std::vector<const char*> NodeImgProcResizePlugin::getNodeTypes() const {
    return {kSizeType, kScaleType};
}

Node* NodeImgProcResizePlugin::createGpuNode(const std::string&, ElementIdHashedString,
                                             vandor::GpuContext*) const {
    return nullptr;
}

Node* NodeImgProcResizePlugin::createCpuNode(const std::string& type, ElementIdHashedString id,
                                             Brovik::ImgAlignment alignment,
                                             Oxel::Memory::MemAllocator* allocator) const {
    if (!isResizeType(type)) {
        return nullptr;
    }
    return new NodeImgProcResize(id, alignment, allocator, type == kSizeType);
}

bool NodeImgProcResizePlugin::hasGpu(const std::string&) const {
    return false;
}

bool NodeImgProcResizePlugin::hasCpu(const std::string& type) const {
    return isResizeType(type);
}

void NodeImgProcResizePlugin::getParameters(const std::string& type,
                                            MessageDeclarationMap& out) const {
    for (const ResizeParameter& row : kParameters) {
        if (type == row.type) {
            out[row.parameter] = MessageDeclaration(row.message, row.code);
        }
    }
}

const char* NodeImgProcResizePlugin::getParameterDescription(const std::string&,
                                                             const std::string&) const {
    return nullptr;
}

const char* NodeImgProcResizePlugin::getParameterDefault(const std::string& type,
                                                         const std::string& param) const {
    for (const ResizeParameter& row : kParameters) {
        if (type == row.type && param == row.parameter) {
            return row.defaultText;
        }
    }
    return nullptr;
}

void NodeImgProcResizePlugin::getPortNames(const std::string&, std::vector<std::string>& inNames,
                                           std::vector<std::string>& outNames) const {
    inNames.push_back("in");
    outNames.push_back("out");
}

void NodeImgProcResizePlugin::getVersion(const std::string& type, uint32_t& major, uint32_t& minor,
                                         uint32_t& patch, uint32_t& build) const {
    const bool versioned = type == kSizeType;
    major = versioned ? 1 : 0;
    minor = 0;
    patch = 0;
    build = versioned ? 5 : 0;
}

std::vector<std::string> NodeImgProcResizePlugin::getDescription(const std::string&) const {
    return {};
}

bool NodeImgProcResizePlugin::canBeDisabled(const std::string&) const {
    return false;
}

// ---- the node ----

NodeImgProcResize::NodeImgProcResize(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator, bool sizeMode)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true), mSizeMode(sizeMode) {}

NodeImgProcResize::~NodeImgProcResize() = default;

void NodeImgProcResize::markChanged(MsgResult& result) {
    setDirty();
    result.outputsDirty = true;
}

template <class T, class Field>
Node::MsgResult NodeImgProcResize::storeSizeValue(const NamedValue& message, Field& field) {
    return applyMessage<T>(message, [&](const T& value, MsgResult& result) {
        if (disabled) {
            field = value;
            return;
        }
        if (field != value) {
            field = value;
            markChanged(result);
        }
    });
}

Node::MsgResult NodeImgProcResize::receiveMsg(const NamedValue& message) {
    const std::string& name = message.name;
    if (name == "setOutputImgWidth") {
        return storeSizeValue<int>(message, mOutputWidth);
    }
    if (name == "setOutputImgHeight") {
        return storeSizeValue<int>(message, mOutputHeight);
    }
    if (name == "setScaleFractionNumerator") {
        return storeSizeValue<int>(message, mScaleNumerator);
    }
    if (name == "setScaleFractionDenominator") {
        return applyMessage<int>(message, [this](int value, MsgResult& result) {
            // A zero or negative denominator would divide by zero at the next frame.
            if (value < 1) {
                throw ErrorValue("scale fraction denominator %d is below 1", value);
            }
            if (disabled) {
                mScaleDenominator = value;
            } else if (value != mScaleDenominator) {
                mScaleDenominator = value;
                markChanged(result);
            }
        });
    }
    if (name == "setScaleAnamorph") {
        return storeSizeValue<bool>(message, mScaleAnamorph);
    }
    if (name == "setMethod" || name == "setMethodByName") {
        const auto store = [this](int32_t method, MsgResult& result) {
            if (disabled) {
                mMethod = method;
            } else if (method != mMethod) {
                mMethod = method;
                debug("desired method changed to %s", Brovik::resamplingMethodName(method));
                markChanged(result);
            }
        };
        if (name == "setMethod") {
            return applyMessage<int>(message, store);
        }
        return applyMessage<std::string>(message, [&](const std::string& text, MsgResult& result) {
            store(methodByName(text), result);
        });
    }
    if (name == "setInputAOI") {
        return applyMessage<Brovik::AOI>(message,
                                         [this](const Brovik::AOI& area, MsgResult& result) {
                                             mInputAOI = area;
                                             markChanged(result);
                                         });
    }
    if (name == "setFor83DownSampling") {
        return applyMessage<bool>(message, [this](bool value, MsgResult& result) {
            mFor83DownSampling = value;
            markChanged(result);
        });
    }
    if (name == "setNumCpuThreads") {
        return applyMessage<int>(message, [this](int value, MsgResult& result) {
            if (value != mNumCpuThreads) {
                mNumCpuThreads = value;
                mThreadingChanged = true;
                markChanged(result);
            }
        });
    }
    if (name == "setThreadingModel" || name == "setThreadingGroupId") {
        std::string& field = name == "setThreadingModel" ? mThreadingModel : mThreadGroupId;
        return applyMessage<std::string>(message, [&](const std::string& value, MsgResult& result) {
            if (value != field) {
                field = value;
                mThreadingChanged = true;
                markChanged(result);
            }
        });
    }
    return NodeImgProcMonadic::receiveMsg(message);
}

ErrorValue NodeImgProcResize::configureWorker() {
    ErrorValue result = mPlanesProcessor.setThreadingModel(mThreadingModel);
    if (result.isError()) {
        return result.addMessage("setThreadingModel failed");
    }
    result = mPlanesProcessor.setThreadGroupId(mThreadGroupId);
    if (result.isError()) {
        return result.addMessage("setThreadGroupId failed");
    }
    result = mPlanesProcessor.setNumThreads(mNumCpuThreads);
    if (result.isError()) {
        return result.addMessage("setNumThreads failed");
    }
    return result;
}

void NodeImgProcResize::computeOutputSize(int32_t inWidth, int32_t inHeight) {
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
            throw ErrorValue("scale fraction denominator %d is below 1", mScaleDenominator);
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
    mOutputWidth = static_cast<int32_t>(width);
    mOutputHeight = static_cast<int32_t>(height);
}

void NodeImgProcResize::resize() {
    if (mThreadingChanged) {
        const ErrorValue configured = configureWorker();
        if (configured.isError()) {
            throw configured;
        }
        mThreadingChanged = false;
    }
    const Image& input = inPort.getData();
    if (input.colors() < 3 || input.colors() > 5) {
        throw ErrorValue("invalid number of colors");
    }
    if (input.cols() < 1 || input.rows() < 1) {
        throw ErrorValue("invalid image dimensions");
    }
    const bool useArea = mInputAOI.w >= 1 && mInputAOI.h >= 1;
    // Views kept in members keep their plane lists' room from frame to frame;
    // they hold the planes only while the frame runs.
    struct FrameViews {
        NodeImgProcResize& node;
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

    computeOutputSize(input.cols(), input.rows());
    int64_t rows = mOutputHeight;
    int64_t cols = mOutputWidth;
    if (mFor83DownSampling) {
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
        ~WorkerImages() {
            worker.mSource = nullptr;
            worker.mDestination = nullptr;
        }
    } frameImages{mPlanesProcessor};
    mPlanesProcessor.mSource = &source;
    mPlanesProcessor.mDestination = &destination;
    mPlanesProcessor.mHorizontalFactor =
        static_cast<double>(destination.cols()) / static_cast<double>(source.cols());
    mPlanesProcessor.mVerticalFactor =
        static_cast<double>(destination.rows()) / static_cast<double>(source.rows());
    mPlanesProcessor.mMethod = mMethod;
    int32_t plane = 0;
    if (mNumCpuThreads > 1) {
        ErrorValue result = mPlanesProcessor.setThreadingModel(mThreadingModel);
        if (!result.isError()) {
            result = mPlanesProcessor.setThreadGroupId(mThreadGroupId);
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
    outPort.dirty = false;
    outPort.setMetaData(inPort.getMetaData());
}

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
    if (horizontal > 0.0) {
        resampler.setHorizontalScale(horizontal);
    }
    resampler.setVerticalScale(vertical > 0.0 ? vertical : resampler.horizontalScale());
}

}  // namespace

ErrorValue NodeImgProcResize::ParallelProcessor::processPlane(int32_t plane) {
    if (mSource == nullptr) {
        return ErrorValue("no input image");
    }
    if (mDestination == nullptr) {
        return ErrorValue("no output image");
    }
    try {
        const Brovik::matrix<unsigned short>& from = mSource->color(plane);
        Brovik::matrix<unsigned short>& to = mDestination->color(plane);
        if (mHorizontalFactor == 1.0 && mVerticalFactor == 1.0) {
            Brovik::matcopy(to, from);
            return ErrorValue();
        }
        const char* name = Brovik::resamplingMethodName(mMethod);
        if (mMethod == Brovik::RESAMPLE_BILINEAR) {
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
