#include "nodes/scale/DownScale32NodeBase.h"

#include <cstring>
#include <new>

#include "framework/MessageAnswer.h"

const char* const DownScale32NodeBase::kCoefficientMessage = "setFilterCoeff";
const char* const DownScale32NodeBase::kScaleMessage = "setFilterScale";
const char* const DownScale32NodeBase::kPresetMessage = "setPreset";
const DownScale32NodeBase::Kernel DownScale32NodeBase::kDefaultKernel{
    {-10, 21, -23, -10, 401, 187, -77, 30, -7}};

namespace {

struct Preset {
    const char* name;
    DownScale32NodeBase::Kernel taps;
};

const Preset kPresets[] = {
    {"Q51Standard", {{4, 11, -71, 49, 364, 228, -61, -26, 14}}},
    {"Q51Sharp1", {{8, 6, -83, 29, 395, 273, -90, -52, 26}}},
    {"Q51Sharp2", {{-2, -26, -66, 66, 378, 275, -47, -59, -7}}},
};

// The tap of "setFilterCoeff0" .. "setFilterCoeff8", or -1.
int32_t coefficientIndex(const std::string& name) {
    const size_t prefix = std::strlen(DownScale32NodeBase::kCoefficientMessage);
    if (name.size() != prefix + 1 ||
        name.compare(0, prefix, DownScale32NodeBase::kCoefficientMessage) != 0) {
        return -1;
    }
    const char digit = name[prefix];
    return digit >= '0' && digit <= '8' ? digit - '0' : -1;
}

}  // namespace

DownScale32NodeBase::DownScale32NodeBase(const ElementIdHashedString& id) : mId(id) {}

DownScale32NodeBase::~DownScale32NodeBase() = default;

const DownScale32NodeBase::Kernel* DownScale32NodeBase::presetKernel(const std::string& name) {
    for (const Preset& preset : kPresets) {
        if (name == preset.name) {
            return &preset.taps;
        }
    }
    return nullptr;
}

Node::MsgResult DownScale32NodeBase::handleMessage(const NamedValue& message) {
    const int32_t tap = coefficientIndex(message.name);
    if (tap >= 0) {
        return applyMessageValue<int>(mId, message, [&](int value, Node::MsgResult& result) {
            if (value != mFilterCoeffs[static_cast<size_t>(tap)]) {
                mFilterCoeffs[static_cast<size_t>(tap)] = value;
                mFilterDirty = true;
                result.outputsDirty = true;
            }
        });
    }
    if (message.name == kScaleMessage) {
        return applyMessageValue<int>(mId, message, [&](int value, Node::MsgResult& result) {
            // The taps are divided by the scale: 0 or a negative scale gives no filter.
            if (value < 1) {
                result.setError(Node::Failed,
                                "%s: cannot process message: filter scale %d is below 1",
                                mId.toString().c_str(), value);
                return;
            }
            if (value != mFilterScale) {
                mFilterScale = value;
                mFilterDirty = true;
                result.outputsDirty = true;
            }
        });
    }
    if (message.name == kPresetMessage) {
        return applyMessageValue<std::string>(
            mId, message, [&](const std::string& value, Node::MsgResult& result) {
                if (value != mPreset) {
                    mPreset = value;
                    mFilterDirty = true;
                    result.outputsDirty = true;
                }
            });
    }
    return unknownMessageAnswer(mId, message);
}

ErrorValue DownScale32NodeBase::updateFilterSet() {
    if (!mFilterDirty) {
        return ErrorValue();
    }
    try {
        if (!mPreset.empty() && mPreset != "custom") {
            const Kernel* preset = presetKernel(mPreset);
            if (preset == nullptr) {
                throw ErrorValue("invalid filter preset '%s'", mPreset.c_str());
            }
            mFilterCoeffs = *preset;
            mFilterScale = kDefaultScale;
        }
        ErrorValue set = mFilterSet.setFrom3to2Kernel(kTaps, mFilterCoeffs.data(), mFilterScale);
        if (set.isError()) {
            throw set;
        }
        mFilterDirty = false;
        return ErrorValue();
    } catch (ErrorValue& failure) {
        return failure.addMessage("downsample filter setup failed");
    } catch (const std::bad_alloc&) {
        ErrorValue failure("out of memory");
        return failure.addMessage("downsample filter setup failed");
    }
}
