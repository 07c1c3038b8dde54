#pragma once

#include <cstdint>
#include <string>

#include "core/ErrorValue.h"
#include "framework/GpuShader.h"
#include "framework/GpuTexture.h"
#include "nodes/scale/MultiphaseFilterSet.h"

// A multiphase filter set along one axis of a rectangle texture, as a
// generated fragment program: the set's numbers become constants, its
// kernels a float texture of phases x taps. The program reads the image
// through "uImage" (unit 0) and the kernels through "uFilterKernel" (unit 1);
// binding the shader binds the kernel texture too.
class DownScaleShader : public vandor::Shader {
public:
    static constexpr int32_t kHorizontal = 0;
    static constexpr int32_t kVertical = 1;
    static constexpr int32_t kKernelUnit = 1;

    explicit DownScaleShader(vandor::GpuContext* context);
    ~DownScaleShader() override;

    // Replaces program and kernel texture with those of the set for the
    // direction (anything but 0 is vertical). Throws every failure; returns
    // success.
    virtual ErrorValue build(const MultiphaseFilterSet& filterSet, int32_t direction);

    // The fragment program of a valid set with a constant pivot.
    static std::string programText(const MultiphaseFilterSet& filterSet, int32_t direction);

    // P columns (phases) x T rows (taps), one float each.
    vandor::Texture mKernelTexture;

protected:
    ErrorValue bind(int32_t unit) override;
    ErrorValue unbind(int32_t unit) override;
    // The text build compiles (a seam for the tests of a failing build).
    virtual std::string fragmentText(const MultiphaseFilterSet& filterSet,
                                     int32_t direction) const {
        return programText(filterSet, direction);
    }
};
