/*
 * Holds the settings of the "DownScale" node and runs its CPU downscale. Each Setting is built on
 * the parameters list and writes its value straight into a node field. That lets parseMessage
 * forward every message to the list and leaves the fields ready for the next run. runDownscale and
 * fillFilterSet both pick their engine through effectiveIndex and selectDownscaler, so the CPU
 * path and the multiphase kernel follow the same workflow and ratio choice. After the engine runs,
 * the CPU path may squeeze the image and then crop or blank a window; failures inside are thrown
 * and turned back into an ErrorValue by runDownscale.
 */
#include "nodes/scale/DownScaleNodeBase.h"

#include <boost/any.hpp>

#include <new>

#include "framework/MessageAnswer.h"
#include "nodes/scale/CropAndBlank.h"

namespace DownScaleMessages {
// The message names answered through the parameter list; the constructor pairs each with a shorter
// parameter name.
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
const char* const kThreadingStrategy = "setThreadingStrategy";
}  // namespace DownScaleMessages

namespace {

// A function, so that a node built while statics start finds the list.
const std::vector<std::string>& downScales() {
    // A ratio's position in this list is its downscale index. It must match the engine order in
    // selectDownscaler, and position 4, "1_50", is kIndex3to2.
    static const std::vector<std::string> names = {"1_00", "1_25", "1_40", "1_41", "1_50",
                                                   "1_60", "1_66", "1_75", "1_78", "1_80",
                                                   "2_00", "3_00", "3_75"};
    return names;
}
// Accepted by the downscale message besides the ratios. It is not in downScales(), so it has no
// index of its own.
const char* const kDownScaleOff = "off";

// Exact text match by linear search. Returns -1 when absent, which every caller here treats as a
// refused message or a bad default.
int32_t find(const std::vector<std::string>& names, const std::string& text) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (text == names[i]) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The downscale parameter's allowed values: the 13 ratios followed by "off". The list is taken by
// value, so the shared list stays unchanged.
std::vector<std::string> withOff(std::vector<std::string> names) {
    names.push_back(kDownScaleOff);
    return names;
}

// The size of the HD workflow's centred crop, and the fixed window width used for the 2_39 aspect
// in the 2K workflow.
constexpr int32_t kHdWidth = 1920;
constexpr int32_t kHdHeight = 1080;
constexpr int32_t k2KWidth = 2048;

}  // namespace

// Int setting: the default text is parsed by readParameterText, so a default that does not parse
// throws from the node's constructor.
DownScaleNodeBase::Setting::Setting(DownScaleNodeBase& base, ParameterName name,
                                    ParameterDefault defaultText, int32_t& field)
    : NodeParameterBase(base.parameters, std::move(name), MessageTypeInt, std::move(defaultText),
                        {}, true),
      base_(base),
      field_(field) {
    int value = 0;
    const ErrorValue read = readParameterText(declaration(), &value);
    if (read.isError()) {
        throw read;
    }
    field_ = value;
}

// Choice setting: the default must be one of the choices or construction throws. The field starts
// at the default's position, or at values_ at that position; for the filter size, "9" is at
// position 1 and values {7, 9} give 9.
DownScaleNodeBase::Setting::Setting(DownScaleNodeBase& base, ParameterName name,
                                    ParameterDefault defaultText, std::vector<std::string> choices,
                                    int32_t& field, std::string refusal, bool quoted,
                                    std::vector<int32_t> values)
    : NodeParameterBase(base.parameters, std::move(name), MessageTypeString, std::move(defaultText),
                        std::move(choices), true),
      base_(base),
      field_(field),
      refusal_(std::move(refusal)),
      quoted_(quoted),
      values_(std::move(values)) {
    const int32_t index = find(allowedValues(), this->defaultText());
    if (index < 0) {
        throw ErrorValue("Default '%s' of parameter '%s' is invalid", this->defaultText().c_str(),
                         this->name().c_str());
    }
    field_ = values_.empty() ? index : values_[static_cast<size_t>(index)];
}

// Returns true only when the stored value differs from the old one. A refused text sets result to
// the refusal, leaves the field untouched and returns false.
bool DownScaleNodeBase::Setting::store(const NamedValue& message, Node::MsgResult& result) {
    int32_t value = 0;
    // Int messages are stored as sent, with no range check at this point.
    if (type() == MessageTypeInt) {
        value = boost::any_cast<const int&>(message.value);
    } else {
        const std::string& text = boost::any_cast<const std::string&>(message.value);
        const int32_t index = find(allowedValues(), text);
        if (index < 0) {
            base_.refuse(result, refusal_, text, quoted_);
            return false;
        }
        value = values_.empty() ? index : values_[static_cast<size_t>(index)];
    }
    const bool changed = value != field_;
    field_ = value;
    return changed;
}

// Example: refusal "invalid aspect" with text "2_40" gives "invalid aspect '2_40'" when quoted.
// The threading strategy setting is unquoted, so "x" gives "invalid parallization strategy x".
void DownScaleNodeBase::refuse(Node::MsgResult& result, const std::string& refusal,
                               const std::string& text, bool quoted) const {
    result = cannotProcessMessageAnswer(
        mId, quoted ? ErrorValue("%s '%s'", refusal.c_str(), text.c_str())
                    : ErrorValue("%s %s", refusal.c_str(), text.c_str()));
}

// Both the index and the off flag are compared. Going from "1_00" (index 0) to "off" (also index
// 0) therefore still counts as a change.
bool DownScaleNodeBase::storeDownScale(const NamedValue& message, Node::MsgResult& result) {
    const std::string& value = boost::any_cast<const std::string&>(message.value);
    int32_t index = 0;
    const bool off = value == kDownScaleOff;
    if (!off) {
        index = find(downScales(), value);
        if (index < 0) {
            refuse(result, "invalid down-scaling setting", value, true);
            return false;
        }
    }
    const bool changed = index != mDownScaleIndex || off != mDownScaleOff;
    mDownScaleIndex = index;
    mDownScaleOff = off;
    return changed;
}

// Members are built in header order: the int fields first, then parameters, then the settings.
// Each Setting therefore finds both the list it joins and the field it writes. mId and mAllocator
// come later, and nothing run by these constructors reads them.
DownScaleNodeBase::DownScaleNodeBase(const ElementIdHashedString& id,
                                     const Oxel::Memory::MemAllocator& allocator)
    : mThreading(parameters,
                 ThreadingParameters::Form{ThreadingParameters::kThreadCountName,
                                           {"0", std::string("1")},
                                           {ThreadingParameters::kModelName, "ThreadingModel"},
                                           {"default", std::string("pthread-pool")},
                                           true,
                                           false,
                                           "default",
                                           true}),
      mMethodSetting(*this, {DownScaleMessages::kMethod, "method"}, "0", mMethod),
      mSharpnessSetting(*this, {DownScaleMessages::kSharpness, "sharpness"}, "100", mSharpness),
      mSharpnessLimitSetting(*this, {DownScaleMessages::kSharpnessLimit, "sharpnessLimit"}, "200",
                             mSharpnessLimit),
      mFilterMaxIterationsSetting(*this,
                                  {DownScaleMessages::kFilterMaxIterations, "filterMaxIterations"},
                                  "100", mFilterMaxIterations),
      mWorkflowSetting(*this, {DownScaleMessages::kWorkflow, "workflow"}, "full",
                       {"full", "2K", "HD"}, mWorkflow, "invalid workflow"),
      mAspectSetting(*this, {DownScaleMessages::kAspect, "aspect"}, "1_33",
                     {"1_31", "1_33", "1_78", "1_85", "2_39"}, mAspect, "invalid aspect"),
      mCropModeSetting(*this, {DownScaleMessages::kCropmode, "cropmode"}, "none",
                       {"none", "crop", "box"}, mCropMode, "invalid crop mode"),
      mAnamorphSetting(*this, {DownScaleMessages::kAnamorph, "anamorph"}, "none",
                       {"none", "compress"}, mAnamorph, "invalid anamorphic setting"),
      mDownScaleSetting(
          parameters, {DownScaleMessages::kDownScale, "downscale"}, MessageTypeString,
          downScales()[kIndex3to2],
          [this](const NamedValue& message, Node::MsgResult& result) {
              // Routed to storeDownScale because "off" sets a flag besides the index, which a
              // Setting's single field cannot hold.
              return storeDownScale(message, result);
          },
          true, withOff(downScales())),
      mDirectionSetting(*this, {DownScaleMessages::kDirection, "direction"}, "Both",
                        {"Both", "Horizontal", "Vertical"}, mDirection,
                        "invalid down-scaling direction"),
      mFilterSizeSetting(*this, {DownScaleMessages::kFilterSize, "filterSize"}, "7", {"7", "9"},
                         mFilterSize, "invalid down-scaling filter size", true, {7, 9}),
      mThreadingStrategySetting(*this, {DownScaleMessages::kThreadingStrategy, "ThreadingStrategy"},
                                "planes", {"planes", "stripes"}, mThreadingStrategy,
                                "invalid parallization strategy", false),
      mEngine3to2(allocator),
      mId(id),
      mAllocator(allocator.clone()) {
    // The downscale parameter is not a Setting, so its field is set here to match its declared
    // default "1_50".
    mDownScaleIndex = kIndex3to2;
}

DownScaleNodeBase::~DownScaleNodeBase() = default;

// The parameter list forms every answer here; the callback passed to it does nothing.
Node::MsgResult DownScaleNodeBase::parseMessage(const NamedValue& message) {
    return parameters.answer(mId, message, [] {});
}

DownScaleNodeBase::Engine* DownScaleNodeBase::selectDownscaler(ErrorValue& result, int32_t index) {
    // Slot i holds the engine for downScales()[i]. "1_40" and "1_41" share the 45:32 engine, and
    // "1_50" gets mEngine3to2Fixed; the integer mEngine3to2 is chosen separately by runDownscale.
    Engine* const engines[kEngineCount] = {
        &mEngine1to1, &mEngine5to4, &mEngine45to32, &mEngine45to32, &mEngine3to2Fixed,
        &mEngine8to5, &mEngine5to3, &mEngine7to4,   &mEngine16to9,  &mEngine9to5,
        &mEngine2to1, &mEngine3to1, &mEngine15to4};
    // An index outside 0..12 reports an error instead of reading past the array.
    if (index < 0 || index >= kEngineCount) {
        result.setError("unknown downscaler selected");
        return nullptr;
    }
    return engines[index];
}

// The 2K workflow picks "1_25" (5:4) for the 2_39 aspect and "1_40" (45:32) otherwise, and HD
// always takes 3:2. Only the full workflow follows the downscale message, where "off" means index
// 0.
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
        // HD forces box mode. applyWindow therefore always runs for HD, and its 1920x1080 crop
        // happens whatever the crop-mode setting is.
        const int32_t crop = mWorkflow == WorkflowHD ? CropBox : mCropMode;
        // Methods from kMultiphaseMethod up are reduced by 10, so 11 acts like 1 here and can pick
        // the integer 3:2 engine.
        const int32_t method = mMethod >= kMultiphaseMethod ? mMethod - kMultiphaseMethod : mMethod;
        ErrorValue result;
        Engine* engine = selectDownscaler(result, index);
        if (result.isError()) {
            return result;
        }
        // Only the 3:2 ratio with method 1 uses the integer engine, which takes the sharpness
        // alone. Every other case configures the selected ratio engine and passes all filter
        // settings. Each step runs only while no error has occurred, so the first failure is
        // returned and nothing after it runs.
        if (index == kIndex3to2 && method == 1) {
            result = mEngine3to2.setNumThreads(mThreading.threadCount);
            if (!result.isError()) {
                result = mEngine3to2.setThreadingModel(mThreading.model);
            }
            if (!result.isError()) {
                result = mEngine3to2.setThreadGroupId(mThreading.group);
            }
            if (!result.isError()) {
                result = mEngine3to2.run(source, destination, mSharpness);
            }
        } else {
            result = engine->setThreadingModel(mThreading.model);
            if (!result.isError()) {
                // Any nonzero strategy value is sent as "stripes".
                result = engine->setThreadingStrategy(mThreadingStrategy ? "stripes" : "planes");
            }
            if (!result.isError()) {
                result = engine->setThreadGroupId(mThreading.group);
            }
            if (!result.isError()) {
                result = engine->setNumThreads(mThreading.threadCount);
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
        // The squeeze runs before the window, so the aspect window is measured on the squeezed
        // image.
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

// Always a vertical pass of the 2:1 engine with fixed sharpness 100 and limit 200; only the filter
// size follows the settings. destination is replaced only when the pass succeeds.
void DownScaleNodeBase::squeeze(Image& destination) {
    Image squeezed;
    const ErrorValue result = mEngine2to1.process(destination, squeezed, 100, 200, mFilterSize,
                                                  DOWNSAMPLE_VERTICAL, mAllocator.get());
    if (result.isError()) {
        throw result;
    }
    destination = squeezed;
}

// In HD, the centred 1920x1080 region is taken first; for example, a 2048x1152 image is cut at
// offset (64, 36). The window below is then measured on that crop.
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
    // 64-bit, so that products such as w * 1556 cannot overflow for large widths.
    const int64_t w = destination.cols();
    const int64_t h = destination.rows();
    int64_t windowWidth = w;
    int64_t windowHeight = h;
    switch (mAspect) {
        case Aspect131:
            // Example: a width of 2048 gives a height of 1556. The 2K and HD workflows switch to
            // cropping for this aspect.
            windowHeight = w * 1556 / 2048;
            if (mWorkflow == Workflow2K || mWorkflow == WorkflowHD) {
                crop = CropCrop;
            }
            break;
        case Aspect133:
            // HD keeps the full height, so 1080 rows give a 1440x1080 window. The other workflows
            // keep the width, so 2048 gives 2048x1536.
            windowWidth = mWorkflow == WorkflowHD ? 4 * h / 3 : w;
            windowHeight = 3 * windowWidth / 4;
            break;
        case Aspect178:
            // Example: 1920 wide gives 1080 rows.
            windowHeight = 9 * w / 16;
            break;
        case Aspect185:
            // Example: 1920 wide gives 1037 rows after truncation.
            windowHeight = 100 * w / 185;
            break;
        case Aspect239:
            // In 2K the width is fixed at 2048, giving 856 rows. Cropping an unsqueezed image
            // doubles this to 1712.
            windowWidth = mWorkflow == Workflow2K ? k2KWidth : w;
            windowHeight = 100 * windowWidth / 239;
            if (mAnamorph == 0 && crop == CropCrop) {
                windowHeight *= 2;
            }
            break;
        default:
            break;
    }
    // Integer centring: when the difference is odd, the extra pixel falls to the right or bottom.
    const int32_t x = static_cast<int32_t>((w - windowWidth) / 2);
    const int32_t y = static_cast<int32_t>((h - windowHeight) / 2);
    if (crop == CropCrop) {
        // A window that covers the whole image needs no copy.
        if (windowWidth == w && windowHeight == h) {
            return;
        }
        const ErrorValue cropped = cropImage(destination, x, y, static_cast<int32_t>(windowWidth),
                                             static_cast<int32_t>(windowHeight), *mAllocator);
        if (cropped.isError()) {
            throw cropped;
        }
    } else if (crop == CropBox) {
        // Box mode keeps the image size and blanks what lies outside the window.
        blankOutside(destination, x, y, static_cast<int32_t>(windowWidth),
                     static_cast<int32_t>(windowHeight));
    }
}

// Fills the kernel the multiphase paths need, using the same engine choice as runDownscale, and
// returns errors instead of throwing.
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
        // Unlike runDownscale, this compares the raw method, so only method 1 takes the integer
        // kernel here.
        if (index == kIndex3to2 && mMethod == 1) {
            int32_t taps = 0;
            const int32_t* kernel = nullptr;
            result = DownScale3to2<unsigned short>::kernelForSharpness(mSharpness, taps, kernel);
            if (result.isError()) {
                return result.addMessage("error selecting 3:2 downsample kernel for sharpness %d",
                                         mSharpness);
            }
            // A null kernel and a zero tap count are each refused with their own message before
            // the set is filled.
            if (kernel == nullptr) {
                return ErrorValue("no 3:2 kernel for sharpness %d", mSharpness);
            }
            if (taps == 0) {
                return ErrorValue("3:2 kernel for sharpness %d has 0 tabs", mSharpness);
            }
            return filterSet->setFrom3to2Kernel(taps, kernel, 512);
        }
        // The ratio engine builds its kernel from the sharpness and filter size; its X, Y and
        // kernel set then fill the filter set.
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
