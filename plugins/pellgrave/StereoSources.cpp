#include "pellgrave/StereoShader.h"

// gl_FragCoord holds pixel centres with the origin at the bottom left of the
// target. Each eye is mirrored by its own flags before it is sampled.
#define STEREO_EYES                           \
    "uniform sampler2D LeftImage;\n"          \
    "uniform sampler2D RightImage;\n"         \
    "uniform float Width;\n"                  \
    "uniform float Height;\n"                 \
    "uniform bool FlipLeft;\n"                \
    "uniform bool FlipRight;\n"               \
    "uniform bool FlopLeft;\n"                \
    "uniform bool FlopRight;\n"               \
    "vec4 left_eye(vec2 uv) {\n"              \
    "    if (FlopLeft) uv.x = 1.0 - uv.x;\n"  \
    "    if (FlipLeft) uv.y = 1.0 - uv.y;\n"  \
    "    return texture2D(LeftImage, uv);\n"  \
    "}\n"                                     \
    "vec4 right_eye(vec2 uv) {\n"             \
    "    if (FlopRight) uv.x = 1.0 - uv.x;\n" \
    "    if (FlipRight) uv.y = 1.0 - uv.y;\n" \
    "    return texture2D(RightImage, uv);\n" \
    "}\n"

const char* const stereo_shader_sources[stereo_mode_count] = {
    // Side by side.
    STEREO_EYES
    "void main() {\n"
    "    vec2 p = gl_FragCoord.xy;\n"
    "    if (p.x < 0.5 * Width)\n"
    "        gl_FragColor = left_eye(vec2(2.0 * p.x / Width, p.y / Height));\n"
    "    else\n"
    "        gl_FragColor = right_eye(vec2((2.0 * p.x - Width) / Width, p.y / Height));\n"
    "}\n",
    // Over/under: the left eye on top.
    STEREO_EYES
    "void main() {\n"
    "    vec2 p = gl_FragCoord.xy;\n"
    "    if (p.y > 0.5 * Height)\n"
    "        gl_FragColor = left_eye(vec2(p.x / Width, (2.0 * p.y - Height) / Height));\n"
    "    else\n"
    "        gl_FragColor = right_eye(vec2(p.x / Width, 2.0 * p.y / Height));\n"
    "}\n",
    // Line interleave: odd rows the left eye.
    STEREO_EYES
    "void main() {\n"
    "    vec2 p = gl_FragCoord.xy;\n"
    "    if (mod(floor(p.y), 2.0) > 0.5)\n"
    "        gl_FragColor = left_eye(vec2(p.x / Width, (p.y - 0.5) / Height));\n"
    "    else\n"
    "        gl_FragColor = right_eye(vec2(p.x / Width, (p.y + 0.5) / Height));\n"
    "}\n",
    // Checkerboard.
    STEREO_EYES
    "void main() {\n"
    "    vec2 p = gl_FragCoord.xy;\n"
    "    bool odd_row = mod(floor(p.y), 2.0) > 0.5;\n"
    "    bool even_column = mod(floor(p.x), 2.0) < 0.5;\n"
    "    if (odd_row && even_column)\n"
    "        gl_FragColor = left_eye(vec2((p.x + 0.5) / Width, p.y / Height));\n"
    "    else if (odd_row)\n"
    "        gl_FragColor = right_eye(vec2((p.x - 0.5) / Width, p.y / Height));\n"
    "    else if (even_column)\n"
    "        gl_FragColor = right_eye(vec2((p.x + 0.5) / Width, p.y / Height));\n"
    "    else\n"
    "        gl_FragColor = left_eye(vec2((p.x - 0.5) / Width, p.y / Height));\n"
    "}\n",
    // Anaglyph: both eyes everywhere, mixed by the two colour matrices.
    STEREO_EYES
    "uniform mat3 AnaglyphLeft;\n"
    "uniform mat3 AnaglyphRight;\n"
    "void main() {\n"
    "    vec2 uv = gl_FragCoord.xy / vec2(Width, Height);\n"
    "    vec3 colour = AnaglyphLeft * left_eye(uv).rgb + AnaglyphRight * right_eye(uv).rgb;\n"
    "    gl_FragColor = vec4(colour, 1.0);\n"
    "}\n",
};
