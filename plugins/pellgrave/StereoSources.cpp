#include <string>

#include "Shaders/AnaglyphFrag.h"
#include "Shaders/CheckerboardFrag.h"
#include "Shaders/LineInterleaveFrag.h"
#include "Shaders/OverUnderFrag.h"
#include "Shaders/SideBySideFrag.h"
#include "Shaders/StereoEyesGlsl.h"
#include "pellgrave/StereoShader.h"

// gl_FragCoord holds pixel centres with the origin at the bottom left of the
// target. Each eye is mirrored by its own flags before it is sampled.
const char* stereo_shader_source(StereoMode mode) {
    // Side by side; over/under with the left eye on top; line interleave with
    // odd rows the left eye; checkerboard; anaglyph with both eyes everywhere,
    // mixed by the two colour matrices.
    static const std::string sources[stereo_mode_count] = {
        std::string(Shaders::StereoEyesGlsl) + Shaders::SideBySideFrag,
        std::string(Shaders::StereoEyesGlsl) + Shaders::OverUnderFrag,
        std::string(Shaders::StereoEyesGlsl) + Shaders::LineInterleaveFrag,
        std::string(Shaders::StereoEyesGlsl) + Shaders::CheckerboardFrag,
        std::string(Shaders::StereoEyesGlsl) + Shaders::AnaglyphFrag,
    };
    return sources[mode].c_str();
}
