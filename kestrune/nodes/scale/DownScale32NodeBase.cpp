/*
 * Holds the nine taps, the scale and the preset name of the 3:2 kernel as node parameters and
 * turns them into a multiphase filter set. Each parameter's handler stores its value through
 * storeSetting, which raises mFilterDirty only on a real change. updateFilterSet rebuilds the set
 * only while that flag is up and lowers it only on success, so a failed rebuild is retried on the
 * next call.
 */
#include "nodes/scale/DownScale32NodeBase.h"

#include <boost/any.hpp>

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

// Like kDefaultKernel, each preset's nine taps add up to 512, the scale a preset sets. The taps
// divided by the scale therefore add up to 1.
const Preset kPresets[] = {
    {"Q51Standard", {{4, 11, -71, 49, 364, 228, -61, -26, 14}}},
    {"Q51Sharp1", {{8, 6, -83, 29, 395, 273, -90, -52, 26}}},
    {"Q51Sharp2", {{-2, -26, -66, 66, 378, 275, -47, -59, -7}}},
};

}  // namespace

DownScale32NodeBase::DownScale32NodeBase(const ElementIdHashedString& id)
    : mId(id),
      mScaleSetting(parameters, kScaleMessage, MessageTypeInt, std::to_string(kDefaultScale),
                    [this](const NamedValue& message, Node::MsgResult& result) {
                        const int value = boost::any_cast<const int&>(message.value);
                        // The taps are divided by the scale: 0 or a negative scale gives no filter.
                        if (value < 1) {
                            result.setError(
                                Node::Failed,
                                "%s: cannot process message: filter scale %d is below 1",
                                mId.toString().c_str(), value);
                            return false;
                        }
                        return storeSetting(mFilterScale, value);
                    }),
      mPresetSetting(
          parameters, kPresetMessage, MessageTypeString, "",
          [this](const NamedValue& message, Node::MsgResult&) {
              return storeSetting(mPreset, boost::any_cast<const std::string&>(message.value));
          },
          true, presetNames()) {
    // Registers one parameter per tap, named setFilterCoeff0 to setFilterCoeff8. Each defaults to
    // the matching kDefaultKernel tap and writes only its own element of mFilterCoeffs.
    for (size_t tap = 0; tap < kTaps; ++tap) {
        mTapSettings.push_back(std::make_unique<NodeCustomParameter>(
            parameters, kCoefficientMessage + std::to_string(tap), MessageTypeInt,
            std::to_string(kDefaultKernel[tap]),
            [this, tap](const NamedValue& message, Node::MsgResult&) {
                return storeSetting(mFilterCoeffs[tap], boost::any_cast<const int&>(message.value));
            }));
    }
}

template <class T>
bool DownScale32NodeBase::storeSetting(T& field, const T& value) {
    // An equal value answers false and leaves mFilterDirty alone, so resending a setting causes no
    // rebuild.
    if (value == field) {
        return false;
    }
    field = value;
    mFilterDirty = true;
    return true;
}

DownScale32NodeBase::~DownScale32NodeBase() = default;

const DownScale32NodeBase::Kernel* DownScale32NodeBase::presetKernel(const std::string& name) {
    // This is a linear search by exact name. An unknown name gives null, which updateFilterSet
    // reports as an invalid preset.
    for (const Preset& preset : kPresets) {
        if (name == preset.name) {
            return &preset.taps;
        }
    }
    return nullptr;
}

std::vector<std::string> DownScale32NodeBase::presetNames() {
    std::vector<std::string> names;
    for (const Preset& preset : kPresets) {
        names.push_back(preset.name);
    }
    return names;
}

Node::MsgResult DownScale32NodeBase::parseMessage(const NamedValue& message) {
    return parameters.answer(mId, message, [] {});
}

ErrorValue DownScale32NodeBase::updateFilterSet() {
    if (!mFilterDirty) {
        return ErrorValue();
    }
    try {
        // An empty preset or "custom" keeps the taps and scale set by message. Any other name
        // overwrites them on every rebuild, so tap or scale messages sent while a preset is chosen
        // are replaced; for example, Q51Sharp1 brings its own taps and scale 512, whatever
        // setFilterScale held.
        if (!mPreset.empty() && mPreset != "custom") {
            const Kernel* preset = presetKernel(mPreset);
            if (preset == nullptr) {
                // mFilterDirty stays true, so every later call fails the same way until the preset
                // changes.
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
