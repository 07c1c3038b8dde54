#include "framework/tests/support/FixtureGpuNodes.h"

namespace kestrune_test {

GainGpuNode::GainGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessRead, true), shader_(context) {}

void GainGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    ++processCount;
    vandor::Texture& in = inPort.getData();
    const std::string sampler = in.getUniformName();
    const std::string wanted = sampler + " " + vandor::glslNumber(gain);
    if (wanted != builtFor_) {
        const std::string fragment = "uniform sampler2DRect " + sampler +
                                     ";\nvoid main() {\n    vec4 c = texture2DRect(" + sampler +
                                     ", gl_TexCoord[0].st);\n    gl_FragColor = vec4(c.rgb * " +
                                     vandor::glslNumber(gain) + ", c.a);\n}\n";
        vandor::throwIfError(shader_.apply("", "", fragment));
        builtFor_ = wanted;
    }
    vandor::Texture& out = produceLikeInput();
    drawPass(shader_, {&in}, out);
}

}  // namespace kestrune_test
