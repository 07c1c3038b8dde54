#pragma once

// The GPU node bases carry the same protocol as the CPU ones (NodeImgProc.h),
// so that a GPU twin writes only its shader, its uniforms and its draw.
//
// A GPU node type derives from NodeGpuProcMonadic (texture in "in", out
// "out"), NodeGpuProcDyadic ("in0", "in1", "out") or NodeGpuProcKadic (port
// lists), and:
//   - declares its parameters once as members, as on the CPU side; the base
//     answers the messages, "disable" included on a monadic node;
//   - overrides init for its first-frame work (building the shader with
//     vandor::Shader::apply), calling NodeGpuProc::init first, which loads
//     the OpenGL entry points;
//   - overrides compute: sizes its output with produceTexture (or
//     produceLikeInput), sets its uniforms and draws with drawPass.
// The base's process passes a disabled monadic node's input through (the
// out port shares the input's texture), runs init once, then compute; when
// compute throws, the outputs are dirty again. Every GL call runs on the
// thread that has the node's GPU context current.

#include <string>
#include <vector>

#include "framework/GpuTexture.h"
#include "framework/Node.h"
#include "framework/NodeParameter.h"
#include "framework/NodePortTexture.h"
#include "framework/PortTable.h"

namespace vandor {
class GpuContext;
class Shader;
}  // namespace vandor

// Base of the GPU nodes: the GPU context their textures belong to, the port
// table and the parameters.
class NodeGpuProc : public Node {
public:
    // The context is not owned.
    NodeGpuProc(const ElementIdHashedString& id, vandor::GpuContext* context);

    // Logs "Initializing" and loads the OpenGL extension entry points.
    void init() override;
    void process(NodePortOut* requestedPort, const NodeProcessInfo* info) final;
    NodePortOut* getOutPort(const std::string& portName) override;
    NodePortIn* getInPort(const std::string& portName) override;
    void setDirty() override;
    MsgResult receiveMsg(const NamedValue& message) override;
    void reparentPorts(Node* newOwner) override;

    void getPortNames(std::vector<std::string>& inNames, std::vector<std::string>& outNames) const {
        ports_.appendNames(inNames, outNames);
    }

    vandor::GpuContext* context;
    ParameterList parameters;

protected:
    virtual void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) = 0;
    virtual bool passThroughIfDisabled() { return false; }

    // The port's texture, made anew with the formats and target of `like` when
    // it is not of that size yet; marked produced.
    vandor::Texture& produceTexture(NodePortOutTexture& port, const vandor::Texture& like,
                                    int32_t width, int32_t height);
    // One pass of `shader` over the whole target: the inputs are bound on
    // units 0, 1, ..., the sampler "u_sImage" reads unit 0 (the samplers of
    // further units are the node's to set), and gl_TexCoord[0] holds the
    // target's texel coordinates. Throws ErrorValue.
    void drawPass(vandor::Shader& shader, const std::vector<vandor::Texture*>& inputs,
                  vandor::Texture& target);

    PortTable& ports() { return ports_; }
    const PortTable& ports() const { return ports_; }

private:
    PortTable ports_;
};
