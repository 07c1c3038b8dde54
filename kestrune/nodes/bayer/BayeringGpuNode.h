#pragma once

#include <string>

#include "core/ErrorValue.h"
#include "framework/GpuShader.h"
#include "framework/GpuTexture.h"
#include "framework/NodeGpuProcMonadic.h"
#include "nodes/bayer/BayeringNodeBase.h"

// The GPU twin of "Bayering": a colour texture becomes a one-plane 16-bit
// mosaic. Two 2x2 textures that repeat over the image pick per pixel the
// colour of its filter and the gain and offset of its green (R-G for the
// first pattern row, B-G for the second). The pattern is normalised and
// checked as on the CPU: an invalid one fails every frame until it changes.
class BayeringGpuNode : public NodeGpuProcMonadic, public BayeringNodeBase {
public:
    BayeringGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);

    static const char* fragmentSource();
    const std::string& normalisedPattern() const { return normalised_; }

    vandor::Texture outputTexture;
    vandor::Texture patternTexture;
    vandor::Texture gainOffsetTexture;
    vandor::Shader shader;

    // Counted, so that warm frames can be seen to build and upload nothing.
    int shaderBuilds = 0;
    int outputCreations = 0;
    int texelUploads = 0;

protected:
    // Creates both texel textures and the program; a failure fails every later frame.
    void init() override;
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    ErrorValue buildShader();
    void prepareOutput(const vandor::Texture& in);
    void takeParameters();

    std::string normalised_;
    ErrorValue patternFailure_;
    ErrorValue initFailure_;
};
