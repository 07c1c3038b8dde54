#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "framework/NamedValue.h"
#include "framework/Node.h"
#include "framework/NodeParameter.h"
#include "nodes/scale/MultiphaseFilterSet.h"

// "DownScale32" and "DownScale32Preset": one nine-tap kernel, set tap by tap
// or by a preset name, made into a 3:2 filter set.
class DownScale32NodeBase {
public:
    static constexpr int32_t kTaps = 9;
    using Kernel = std::array<int32_t, kTaps>;

    static const char* const kCoefficientMessage;  // "setFilterCoeff", then the tap 0..8
    static const char* const kScaleMessage;
    static const char* const kPresetMessage;
    static const Kernel kDefaultKernel;
    static constexpr int32_t kDefaultScale = 512;

    explicit DownScale32NodeBase(const ElementIdHashedString& id);
    virtual ~DownScale32NodeBase();

    // Return type 1 for a name the base does not know; a changed setting sets
    // outputsDirty. Never throws.
    Node::MsgResult parseMessage(const NamedValue& message);
    // Refills mFilterSet when the settings changed; a named preset replaces
    // the taps and the scale first.
    ErrorValue updateFilterSet();
    // The taps of a built-in kernel, or null.
    static const Kernel* presetKernel(const std::string& name);
    // The names of the built-in kernels.
    static std::vector<std::string> presetNames();

    Kernel mFilterCoeffs = kDefaultKernel;
    int32_t mFilterScale = kDefaultScale;
    bool mFilterDirty = true;
    std::string mPreset;
    MultiphaseFilterSet mFilterSet;

    // Every message of both types; the plug-in reports the taps and the scale
    // for "DownScale32", the preset for "DownScale32Preset".
    ParameterList parameters;

private:
    // Stores a changed value into field and marks the filter for a rebuild.
    template <class T>
    bool storeSetting(T& field, const T& value);

    ElementIdHashedString mId;
    std::vector<std::unique_ptr<NodeCustomParameter>> mTapSettings;
    NodeCustomParameter mScaleSetting;
    NodeCustomParameter mPresetSetting;
};
