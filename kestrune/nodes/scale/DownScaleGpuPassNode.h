#pragma once

#include <cstdint>

#include "framework/GpuTexture.h"
#include "framework/NodeGpuProcMonadic.h"
#include "nodes/scale/DownScaleShader.h"
#include "nodes/scale/MultiphaseFilterSet.h"

// What the GPU downscale nodes share: a filter set applied with two shaders,
// the rows into an intermediate texture and then its columns into the output
// texture (or a single pass for one direction). Only the kernel is applied:
// no crop, window or squeeze. Programs are built only when the node says its
// set changed; textures are made only when the output size changes.
class DownScaleGpuPassNode : public NodeGpuProcMonadic {
public:
    enum Passes : int32_t { PassesBoth = 0, PassesHorizontal = 1, PassesVertical = 2 };

    struct Size {
        int32_t width;
        int32_t height;
    };

    // The output size of the set on a width x height input for the passes,
    // in single precision and truncated; throws for an invalid set and for an
    // empty output, before any GL object is made.
    static Size outputSize(int32_t width, int32_t height, const MultiphaseFilterSet& filterSet,
                           int32_t passes);

    vandor::Texture mOutputTexture;
    vandor::Texture mIntermediateTexture;
    DownScaleShader mHorizontalShader;
    DownScaleShader mVerticalShader;
    // Program builds so far (each builds both shaders).
    int shaderBuilds = 0;

protected:
    DownScaleGpuPassNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    ~DownScaleGpuPassNode() override;

    // Both shaders from the set; throws.
    void buildShaders(const MultiphaseFilterSet& filterSet);
    // Draws the passes from the input into textures of the given output size
    // and hands the output on with the input's metadata; throws.
    void drawPasses(vandor::Texture& input, const Size& size, int32_t passes);
    // Logs a failure of the frame and throws it on with the node in front.
    [[noreturn]] void failFrame(const ErrorValue& failure);

private:
    // The texture, made anew like `like` unless it is already width x height.
    void keepOrMake(vandor::Texture& texture, int32_t width, int32_t height,
                    const vandor::Texture& like);
};
