#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "framework/NamedValue.h"
#include "framework/Node.h"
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

    // Return type 1 for a name the base does not know. Never throws.
    Node::MsgResult handleMessage(const NamedValue& message);
    // Refills mFilterSet when the settings changed; a named preset replaces
    // the taps and the scale first.
    ErrorValue updateFilterSet();
    // The taps of a built-in kernel, or null.
    static const Kernel* presetKernel(const std::string& name);

    Kernel mFilterCoeffs = kDefaultKernel;
    int32_t mFilterScale = kDefaultScale;
    bool mFilterDirty = true;
    std::string mPreset;
    MultiphaseFilterSet mFilterSet;

private:
    ElementIdHashedString mId;
};
