#include "nodes/bayer/DebayerGpuShader.h"

#include <cstdlib>

#include "Shaders/DeBayeringFrag.h"
#include "framework/GpuShaderText.h"

namespace {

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
bool caseBody(const std::string& pattern, int x, int y, std::string& out) {
    static const char kChannels[3] = {'r', 'g', 'b'};
    static const char kLetters[3] = {'R', 'G', 'B'};
    for (int k = 0; k < 3; ++k) {
        const char* expression = expressionFor(pattern, x, y, kLetters[k]);
        if (expression == nullptr) {
            return false;
        }
        out +=
            std::string(k == 0 ? "" : "\n") + "vColor." + kChannels[k] + " = " + expression + ";";
    }
    return true;
}

}  // namespace

ErrorValue debayerFragmentSource(const std::string& pattern, std::string& source) {
    const ErrorValue unsupported("Unsupported pattern case '%s'.", pattern.c_str());
    if (pattern.size() != 4) {
        return unsupported;
    }
    // By row parity, then column parity, as the program tests them.
    std::string cases[2][2];
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            if (!caseBody(pattern, x, y, cases[y][x])) {
                return unsupported;
            }
        }
    }
    source = vandor::fillShaderText(Shaders::DeBayeringFrag, {{"EVEN_ROW_EVEN_COLUMN", cases[0][0]},
                                                              {"EVEN_ROW_ODD_COLUMN", cases[0][1]},
                                                              {"ODD_ROW_EVEN_COLUMN", cases[1][0]},
                                                              {"ODD_ROW_ODD_COLUMN", cases[1][1]}});
    return ErrorValue();
}
