#pragma once

#include <string>
#include <vector>

#include "framework/GpuShader.h"
#include "framework/GpuTexture.h"
#include "framework/NodeGpuProcMonadic.h"

// The frame of every GPU colour node (and of the GPU look nodes): one texture
// in, one fragment-program pass into a texture of the node's own, offered on
// "out". The texture is kept while the input keeps its size and format. The
// shaders work on normalised values, 1.0 standing for the code 65535. A frame
// that fails is logged and thrown on as "Processing failed in node <id>." in
// front of the cause.
class ColorGpuNode : public NodeGpuProcMonadic {
public:
    virtual std::string getFragmentShaderSource() const = 0;
    static std::string getVertexShaderSource() { return std::string(); }

    // Counters for the checks that unchanged frames rebuild nothing.
    int shaderBuilds = 0;
    int draws = 0;

    vandor::Shader shader;
    // Rendered into; shared with the out port and its consumers.
    vandor::Texture outputTexture;

protected:
    ColorGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);

    // Builds the program. A failure is kept and fails every later frame: init
    // does not run again.
    void init() override;
    // Builds the program from getFragmentShaderSource and sets the samplers:
    // the input on unit 0 under inputSamplerName.
    virtual ErrorValue initShader();
    virtual const char* inputSamplerName() const { return "u_sImage"; }

    // Steps of the frame a node type adds; each throws ErrorValue.
    // Before the input is fetched.
    virtual void checkParameters() {}
    // After the output texture is ready, before the draw.
    virtual void prepare(const vandor::Texture&) {}
    // A frame that hands the input itself on and draws nothing.
    virtual bool passesInputOn() const { return false; }
    // With the program bound.
    virtual void setUniforms() = 0;
    // Textures the program reads besides the input, bound on units 1, 2, ...
    // for the draw.
    virtual std::vector<vandor::Texture*> unitTextures() { return {}; }

    void setFloat(const char* name, double value) {
        shader.setUniform(name, static_cast<float>(value));
    }
    // Builds the program and sets samplers[u] to unit u; "Internal shader
    // error." in front of a failure.
    ErrorValue buildProgram(const std::vector<std::string>& samplers);

private:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) final;
    vandor::Texture& produceOutput(const vandor::Texture& in);

    ErrorValue initFailure_;
};
