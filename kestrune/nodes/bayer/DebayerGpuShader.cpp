#include "nodes/bayer/DebayerGpuShader.h"

#include <cstdlib>

#include "framework/GpuPass.h"

namespace {

// The red component of the mosaic at the fragment plus (dx, dy) texels.
std::string fetch(int dx, int dy) {
    return std::string("texture2DRect(") + vandor::kImageSampler + ", gl_TexCoord[0].st + vec2(" +
           std::to_string(dx) + ", " + std::to_string(dy) + ")).r";
}

// The letter of the site with column x and row y; any offset keeps its parity.
char letterAt(const std::string& pattern, int x, int y) {
    return pattern[static_cast<size_t>((std::abs(x) & 1) + 2 * (std::abs(y) & 1))];
}

// The first interpolation whose neighbours all carry colour c at site (x, y).
const char* expressionFor(const std::string& pattern, int x, int y, char c) {
    auto is = [&](int dx, int dy) { return letterAt(pattern, x + dx, y + dy) == c; };
    if (is(0, 0)) {
        return "pixel[4]";
    }
    if (is(-1, 0) && is(1, 0) && is(0, -1) && is(0, 1)) {
        return "(pixel[3] + pixel[5] + pixel[1] + pixel[7]) / 4.0";
    }
    if (is(-1, -1) && is(1, -1) && is(-1, 1) && is(1, 1)) {
        return "(pixel[0] + pixel[2] + pixel[6] + pixel[8]) / 4.0";
    }
    if (is(-1, 0) && is(1, 0)) {
        return "(pixel[3] + pixel[5]) / 2.0";
    }
    if (is(0, -1) && is(0, 1)) {
        return "(pixel[1] + pixel[7]) / 2.0";
    }
    return nullptr;
}

// The three assignments of one parity case, or false when one has no expression.
bool appendCase(const std::string& pattern, int x, int y, const char* indent, std::string& out) {
    static const char kChannels[3] = {'r', 'g', 'b'};
    static const char kLetters[3] = {'R', 'G', 'B'};
    for (int k = 0; k < 3; ++k) {
        const char* expression = expressionFor(pattern, x, y, kLetters[k]);
        if (expression == nullptr) {
            return false;
        }
        out += std::string(indent) + "vColor." + kChannels[k] + " = " + expression + ";\n";
    }
    return true;
}

std::string gradientMacro(const char* name, const char* first, const char* second,
                          const int (&offsets)[4][2], const char* (&neighbours)[4]) {
    std::string text =
        std::string("#define ") + name + " (2.0 * (abs(" + first + " - " + second + ")";
    for (int i = 0; i < 4; ++i) {
        const std::string far = fetch(offsets[i][0], offsets[i][1]);
        // Far minus near, then near minus far, in the order the gradient is written.
        if (i % 2 == 0) {
            text += " + abs(" + far + " - " + neighbours[i] + ")";
        } else {
            text += " + abs(" + std::string(neighbours[i]) + " - " + far + ")";
        }
    }
    return text + "))\n";
}

}  // namespace

ErrorValue debayerFragmentSource(const std::string& pattern, std::string& source) {
    const ErrorValue unsupported("Unsupported pattern case '%s'.", pattern.c_str());
    if (pattern.size() != 4) {
        return unsupported;
    }
    static const int kHorizontal[4][2] = {{-2, -1}, {2, -1}, {-2, 1}, {2, 1}};
    static const char* kHorizontalNeighbours[4] = {"pixel[1]", "pixel[1]", "pixel[7]", "pixel[7]"};
    static const int kVertical[4][2] = {{-1, -2}, {-1, 2}, {1, -2}, {1, 2}};
    static const char* kVerticalNeighbours[4] = {"pixel[3]", "pixel[3]", "pixel[5]", "pixel[5]"};

    std::string text = std::string("uniform sampler2DRect ") + vandor::kImageSampler + ";\n";
    text +=
        gradientMacro("GRAD2005G_H", "pixel[3]", "pixel[5]", kHorizontal, kHorizontalNeighbours);
    text += gradientMacro("GRAD2005G_V", "pixel[1]", "pixel[7]", kVertical, kVerticalNeighbours);
    text += "void main()\n{\n    vec3 vColor = vec3(0.0);\n    float pixel[9];\n";
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            text += "    pixel[" + std::to_string(3 * (dy + 1) + (dx + 1)) +
                    "] = " + fetch(dx, dy) + ";\n";
        }
    }
    const char* const evenS = "floor(mod(gl_TexCoord[0].s, 2.0)) == 0.0";
    const char* const evenT = "floor(mod(gl_TexCoord[0].t, 2.0)) == 0.0";
    const char* const inner = "            ";
    text += std::string("    if (") + evenT + ") {\n";
    text += std::string("        if (") + evenS + ") {\n";
    bool supported = appendCase(pattern, 0, 0, inner, text);
    text += "        } else {\n";
    supported = supported && appendCase(pattern, 1, 0, inner, text);
    text += "        }\n    } else {\n";
    text += std::string("        if (") + evenS + ") {\n";
    supported = supported && appendCase(pattern, 0, 1, inner, text);
    text += "        } else {\n";
    supported = supported && appendCase(pattern, 1, 1, inner, text);
    text += "        }\n    }\n    gl_FragColor = vec4(vColor, 1.0);\n}\n";
    if (!supported) {
        return unsupported;
    }
    source = text;
    return ErrorValue();
}
