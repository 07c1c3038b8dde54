/*
 * Implements the GPU Gain node. Each compute counts itself and builds a fragment shader that
 * multiplies rgb by the gain and leaves alpha untouched. It rebuilds the shader only when the
 * gain's GLSL text changes, then draws the input into an output shaped like it.
 */
#include "framework/tests/support/FixtureGpuNodes.h"

namespace kestrune_test {

GainGpuNode::GainGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessRead, true), shader_(context) {}

void GainGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    ++processCount;
    vandor::Texture& in = inPort.getData();
    const std::string wanted = vandor::glslNumber(gain);
    // builtFor_ is set only after apply succeeds, so a failed build is tried again on the next
    // compute.
    if (wanted != builtFor_) {
        const std::string fragment =
            "uniform sampler2DRect u_sImage;\nvoid main() {\n    vec4 c = texture2DRect(u_sImage, "
            "gl_TexCoord[0].st);\n    gl_FragColor = vec4(c.rgb * " +
            wanted + ", c.a);\n}\n";
        vandor::throwIfError(shader_.apply("", "", fragment));
        builtFor_ = wanted;
    }
    vandor::Texture& out = produceLikeInput();
    drawPass(shader_, {&in}, out);
}

}  // namespace kestrune_test
