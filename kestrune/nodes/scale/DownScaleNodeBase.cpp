#include "nodes/scale/DownScaleNodeBase.h"

#include <boost/any.hpp>

#include <new>

#include "framework/MessageAnswer.h"
#include "nodes/scale/CropAndBlank.h"

namespace DownScaleMessages {
const char* const kMethod = "setMethod";
const char* const kSharpness = "setSharpness";
const char* const kSharpnessLimit = "setSharpnessLimit";
const char* const kFilterMaxIterations = "setFilterOptMaxIterations";
const char* const kWorkflow = "setWorkflow";
const char* const kAspect = "setAspect";
const char* const kCropmode = "setCropmode";
const char* const kAnamorph = "setAnamorph";
const char* const kDownScale = "setDownScale";
const char* const kDirection = "setDirection";
const char* const kFilterSize = "setFilterSize";
const char* const kNumCpuThreads = "setNumCpuThreads";
const char* const kThreadingModel = "setThreadingModel";
const char* const kThreadingStrategy = "setThreadingStrategy";
const char* const kThreadingGroupId = "setThreadingGroupId";
}  // namespace DownScaleMessages

namespace {

const char* const kWorkflows[] = {"full", "2K", "HD"};
const char* const kAspects[] = {"1_31", "1_33", "1_78", "1_85", "2_39"};
const char* const kCropModes[] = {"none", "crop", "box"};
const char* const kAnamorphs[] = {"none", "compress"};
const char* const kDownScales[] = {"1_00", "1_25", "1_40", "1_41", "1_50", "1_60", "1_66",
                                   "1_75", "1_78", "1_80", "2_00", "3_00", "3_75"};
const char* const kDirections[] = {"Both", "Horizontal", "Vertical"};
const char* const kStrategies[] = {"planes", "stripes"};

template <size_t N>
constexpr int32_t countOf(const char* const (&)[N]) {
    return static_cast<int32_t>(N);
}

int32_t find(const char* const* names, int32_t count, const std::string& text) {
    for (int32_t i = 0; i < count; ++i) {
        if (text == names[i]) {
            return i;
        }
    }
    return -1;
}

constexpr int32_t kHdWidth = 1920;
constexpr int32_t kHdHeight = 1080;
constexpr int32_t k2KWidth = 2048;

}  // namespace

DownScaleNodeBase::DownScaleNodeBase(const ElementIdHashedString& id,
                                     const Oxel::Memory::MemAllocator& allocator)
    : mEngine3to2(allocator), mId(id), mAllocator(allocator.clone()) {}

DownScaleNodeBase::~DownScaleNodeBase() = default;

// A refused value is thrown as ErrorValue and answered as "cannot process message".
template <class T, class Apply>
Node::MsgResult DownScaleNodeBase::answer(const NamedValue& message, Apply apply) const {
    return applyMessageValue<T>(mId, message, [&](const T& value, Node::MsgResult& result) {
        if (apply(value)) {
            result.outputsDirty = true;
        }
    });
}

Node::MsgResult DownScaleNodeBase::storeInt(const NamedValue& message, int32_t& field) const {
    return answer<int>(message, [&field](int value) {
        const bool changed = value != field;
        field = value;
        return changed;
    });
}

Node::MsgResult DownScaleNodeBase::storeText(const NamedValue& message, std::string& field) const {
    return answer<std::string>(message, [&field](const std::string& value) {
        const bool changed = value != field;
        field = value;
        return changed;
    });
}

Node::MsgResult DownScaleNodeBase::storeChoice(const NamedValue& message, const char* const* names,
                                               int32_t count, int32_t& field,
                                               const char* refusal) const {
    return answer<std::string>(message, [&](const std::string& value) {
        const int32_t index = find(names, count, value);
        if (index < 0) {
            throw ErrorValue("%s '%s'", refusal, value.c_str());
        }
        const bool changed = index != field;
        field = index;
        return changed;
    });
}

Node::MsgResult DownScaleNodeBase::parseMessage(const NamedValue& message) {
    using namespace DownScaleMessages;
    const std::string& name = message.name;
    if (name == kMethod) {
        return storeInt(message, mMethod);
    }
    if (name == kSharpness) {
        return storeInt(message, mSharpness);
    }
    if (name == kSharpnessLimit) {
        return storeInt(message, mSharpnessLimit);
    }
    if (name == kFilterMaxIterations) {
        return storeInt(message, mFilterMaxIterations);
    }
    if (name == kWorkflow) {
        return storeChoice(message, kWorkflows, countOf(kWorkflows), mWorkflow, "invalid workflow");
    }
    if (name == kAspect) {
        return storeChoice(message, kAspects, countOf(kAspects), mAspect, "invalid aspect");
    }
    if (name == kCropmode) {
        return storeChoice(message, kCropModes, countOf(kCropModes), mCropMode,
                           "invalid crop mode");
    }
    if (name == kAnamorph) {
        return storeChoice(message, kAnamorphs, countOf(kAnamorphs), mAnamorph,
                           "invalid anamorphic setting");
    }
    if (name == kDownScale) {
        return answer<std::string>(message, [this](const std::string& value) {
            int32_t index = 0;
            const bool off = value == "off";
            if (!off) {
                index = find(kDownScales, countOf(kDownScales), value);
                if (index < 0) {
                    throw ErrorValue("invalid down-scaling setting '%s'", value.c_str());
                }
            }
            const bool changed = index != mDownScaleIndex || off != mDownScaleOff;
            mDownScaleIndex = index;
            mDownScaleOff = off;
            return changed;
        });
    }
    if (name == kDirection) {
        return storeChoice(message, kDirections, countOf(kDirections), mDirection,
                           "invalid down-scaling direction");
    }
    if (name == kFilterSize) {
        return answer<std::string>(message, [this](const std::string& value) {
            int32_t size = 0;
            if (value == "7") {
                size = 7;
            } else if (value == "9") {
                size = 9;
            } else {
                throw ErrorValue("invalid down-scaling filter size '%s'", value.c_str());
            }
            const bool changed = size != mFilterSize;
            mFilterSize = size;
            return changed;
        });
    }
    if (name == kNumCpuThreads) {
        return storeInt(message, mNumThreads);
    }
    if (name == kThreadingModel) {
        return storeText(message, mThreadingModel);
    }
    if (name == kThreadingStrategy) {
        return answer<std::string>(message, [this](const std::string& value) {
            const int32_t index = find(kStrategies, countOf(kStrategies), value);
            if (index < 0) {
                throw ErrorValue("invalid parallization strategy %s", value.c_str());
            }
            const bool stripes = index == 1;
            const bool changed = stripes != mThreadingStrategy;
            mThreadingStrategy = stripes;
            return changed;
        });
    }
    if (name == kThreadingGroupId) {
        return storeText(message, mThreadGroupId);
    }
    return unknownMessageAnswer(mId, message);
}

DownScaleNodeBase::Engine* DownScaleNodeBase::selectDownscaler(ErrorValue& result, int32_t index) {
    Engine* const engines[kEngineCount] = {
        &mEngine1to1, &mEngine5to4, &mEngine45to32, &mEngine45to32, &mEngine3to2Fixed,
        &mEngine8to5, &mEngine5to3, &mEngine7to4,   &mEngine16to9,  &mEngine9to5,
        &mEngine2to1, &mEngine3to1, &mEngine15to4};
    if (index < 0 || index >= kEngineCount) {
        result.setError("unknown downscaler selected");
        return nullptr;
    }
    return engines[index];
}

int32_t DownScaleNodeBase::effectiveIndex() const {
    if (mWorkflow == Workflow2K) {
        return mAspect == Aspect239 ? 1 : 2;
    }
    if (mWorkflow == WorkflowHD) {
        return kIndex3to2;
    }
    return mDownScaleIndex;
}

ErrorValue DownScaleNodeBase::runDownscale(Image& destination, const Image& source) {
    try {
        const int32_t index = effectiveIndex();
        const int32_t crop = mWorkflow == WorkflowHD ? CropBox : mCropMode;
        const int32_t method = mMethod >= kMultiphaseMethod ? mMethod - kMultiphaseMethod : mMethod;
        ErrorValue result;
        Engine* engine = selectDownscaler(result, index);
        if (result.isError()) {
            return result;
        }
        if (index == kIndex3to2 && method == 1) {
            result = mEngine3to2.setNumThreads(mNumThreads);
            if (!result.isError()) {
                result = mEngine3to2.setThreadingModel(mThreadingModel);
            }
            if (!result.isError()) {
                result = mEngine3to2.setThreadGroupId(mThreadGroupId);
            }
            if (!result.isError()) {
                result = mEngine3to2.run(source, destination, mSharpness);
            }
        } else {
            result = engine->setThreadingModel(mThreadingModel);
            if (!result.isError()) {
                result = engine->setThreadingStrategy(mThreadingStrategy ? "stripes" : "planes");
            }
            if (!result.isError()) {
                result = engine->setThreadGroupId(mThreadGroupId);
            }
            if (!result.isError()) {
                result = engine->setNumThreads(mNumThreads);
            }
            if (!result.isError()) {
                result = engine->setIterations(mFilterMaxIterations);
            }
            if (!result.isError()) {
                result = engine->process(source, destination, mSharpness, mSharpnessLimit,
                                         mFilterSize, mDirection, mAllocator.get());
            }
        }
        if (result.isError()) {
            return result;
        }
        if (mAnamorph == 1) {
            squeeze(destination);
        }
        if (crop != CropNone) {
            applyWindow(destination, crop);
        }
        return ErrorValue();
    } catch (const ErrorValue& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return ErrorValue("downscaling a %dx%d image of %d planes: out of memory", source.cols(),
                          source.rows(), source.colors());
    }
}

void DownScaleNodeBase::squeeze(Image& destination) {
    Image squeezed;
    const ErrorValue result = mEngine2to1.process(destination, squeezed, 100, 200, mFilterSize,
                                                  DOWNSAMPLE_VERTICAL, mAllocator.get());
    if (result.isError()) {
        throw result;
    }
    destination = squeezed;
}

void DownScaleNodeBase::applyWindow(Image& destination, int32_t crop) {
    if (mWorkflow == WorkflowHD) {
        const int32_t w = destination.cols();
        const int32_t h = destination.rows();
        const ErrorValue cropped = cropImage(destination, (w - kHdWidth) / 2, (h - kHdHeight) / 2,
                                             kHdWidth, kHdHeight, *mAllocator);
        if (cropped.isError()) {
            throw cropped;
        }
    }
    const int64_t w = destination.cols();
    const int64_t h = destination.rows();
    int64_t windowWidth = w;
    int64_t windowHeight = h;
    switch (mAspect) {
        case Aspect131:
            windowHeight = w * 1556 / 2048;
            if (mWorkflow == Workflow2K || mWorkflow == WorkflowHD) {
                crop = CropCrop;
            }
            break;
        case Aspect133:
            windowWidth = mWorkflow == WorkflowHD ? 4 * h / 3 : w;
            windowHeight = 3 * windowWidth / 4;
            break;
        case Aspect178:
            windowHeight = 9 * w / 16;
            break;
        case Aspect185:
            windowHeight = 100 * w / 185;
            break;
        case Aspect239:
            windowWidth = mWorkflow == Workflow2K ? k2KWidth : w;
            windowHeight = 100 * windowWidth / 239;
            if (mAnamorph == 0 && crop == CropCrop) {
                windowHeight *= 2;
            }
            break;
        default:
            break;
    }
    const int32_t x = static_cast<int32_t>((w - windowWidth) / 2);
    const int32_t y = static_cast<int32_t>((h - windowHeight) / 2);
    if (crop == CropCrop) {
        if (windowWidth == w && windowHeight == h) {
            return;
        }
        const ErrorValue cropped = cropImage(destination, x, y, static_cast<int32_t>(windowWidth),
                                             static_cast<int32_t>(windowHeight), *mAllocator);
        if (cropped.isError()) {
            throw cropped;
        }
    } else if (crop == CropBox) {
        blankOutside(destination, x, y, static_cast<int32_t>(windowWidth),
                     static_cast<int32_t>(windowHeight));
    }
}

ErrorValue DownScaleNodeBase::fillFilterSet(MultiphaseFilterSet* filterSet) {
    if (filterSet == nullptr) {
        return ErrorValue("internal error: no filter set");
    }
    try {
        const int32_t index = effectiveIndex();
        ErrorValue result;
        Engine* engine = selectDownscaler(result, index);
        if (result.isError()) {
            return result;
        }
        if (index == kIndex3to2 && mMethod == 1) {
            int32_t taps = 0;
            const int32_t* kernel = nullptr;
            result = DownScale3to2<unsigned short>::kernelForSharpness(mSharpness, taps, kernel);
            if (result.isError()) {
                return result.addMessage("error selecting 3:2 downsample kernel for sharpness %d",
                                         mSharpness);
            }
            if (kernel == nullptr) {
                return ErrorValue("no 3:2 kernel for sharpness %d", mSharpness);
            }
            if (taps == 0) {
                return ErrorValue("3:2 kernel for sharpness %d has 0 tabs", mSharpness);
            }
            return filterSet->setFrom3to2Kernel(taps, kernel, 512);
        }
        result = engine->setSharpness(mSharpness, mFilterSize);
        if (result.isError()) {
            return result;
        }
        return filterSet->setFromKernel(engine->getX(), engine->getY(), engine->getKernelSet());
    } catch (const ErrorValue& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return ErrorValue("filling the filter set: out of memory");
    }
}
