#pragma once

#include "framework/GpuShader.h"
#include "framework/GpuTexture.h"
#include "framework/NodeGpuProcMonadic.h"
#include "nodes/bayer/BayerPatternColorsNodeBase.h"

// The GPU twin of "BayerPatternColors": the mosaic in the red component of
// "in" goes to the colour of its filter, chosen per pixel from a 2x2 texture
// of the pattern that repeats over the image. The output has four 16-bit
// planes whatever the input has, so that a one-plane mosaic keeps its green
// and blue.
class BayerPatternColorsGpuNode : public NodeGpuProcMonadic, public BayerPatternColorsNodeBase {
public:
    BayerPatternColorsGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);

    static const char* fragmentSource();

    vandor::Shader shader;
    vandor::Texture outputTexture;
    vandor::Texture patternTexture;
    bool shaderDirty = false;

    // Counted, so that warm frames can be seen to build and upload nothing.
    int shaderBuilds = 0;
    int outputCreations = 0;
    int texelUploads = 0;

protected:
    // Creates the pattern texture; a failure fails every later frame.
    void init() override;
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void prepareOutput(const vandor::Texture& in);
    void uploadPattern();
    void buildShader();

    ErrorValue initFailure_;
};
