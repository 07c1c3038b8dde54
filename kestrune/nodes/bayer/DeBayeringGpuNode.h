#pragma once

#include <string>

#include "core/ErrorValue.h"
#include "framework/GpuShader.h"
#include "framework/GpuTexture.h"
#include "framework/NodeGpuProcMonadic.h"
#include "framework/NodeParameter.h"
#include "nodes/bayer/DebayerNodeBase.h"

// The GPU "debayering" node: a mosaic in the red component of the texture on
// "in" becomes an RGBA texture on "out". Only "Q50" has a GPU form: bilinear
// interpolation over the 3x3 neighbourhood by a program generated for the
// pattern. Every other method fails every frame. Failures are thrown as
// "Processing failed in node <id>." in front of the cause.
class DeBayeringGpuNode : public NodeGpuProcMonadic, public DebayerNodeBase {
public:
    DeBayeringGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);

    // "pattern" and "threshold", then "DebayerMethod", then "disable".
    MsgResult receiveMsg(const NamedValue& message) override;

    bool shaderDirty = false;
    vandor::Shader shader;
    vandor::Texture outputTexture;
    // Normalised from the start, so that a fresh node renders.
    std::string pattern;
    NodeCustomParameter patternParameter;
    // Stored only; the program does not use it.
    NodeParameter<int> threshold;

    // Counted, so that warm frames can be seen to build and create nothing.
    int shaderBuilds = 0;
    int outputCreations = 0;

protected:
    void init() override;
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    bool receivePattern(const NamedValue& message, MsgResult& result);
    void prepareOutput(int32_t width, int32_t height);
    void buildShader();
    void drawQ50(vandor::Texture& in);
};

// The GPU path has no CUDA implementation; both always fail.
ErrorValue DebayerBilinearCuda(vandor::Texture* output, const vandor::Texture* input);
ErrorValue DebayerNearestRelCuda(vandor::Texture* output, const vandor::Texture* input);
