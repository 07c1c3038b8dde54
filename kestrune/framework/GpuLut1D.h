#pragma once

#include <array>
#include <string>

#include "framework/GpuTexture.h"

// A lookup table of 65536 16-bit entries in a 256 x 256 rectangle texture:
// entry i lies in row i / 256, column i mod 256.
class vandor1DLUT : public vandor::Texture {
public:
    static constexpr int32_t kEntries = 65536;

    explicit vandor1DLUT(vandor::GpuContext* context) : vandor::Texture(context) {}

    virtual ErrorValue createLut();
    // GLSL that sets `destination` to the entry nearest to index 256 * x (x
    // an expression in the shader), sampled at the centre of that entry's
    // texel so that it matches the table read on the CPU.
    std::string glslLookup(const std::string& x, const std::string& destination) const;
};

// The program that draws the input image through a table per colour component
// (one table may serve all three). With clampsIndex, indices past the last
// entry read the last entry.
std::string tableLookupProgram(const std::array<const vandor1DLUT*, 3>& tables, bool clampsIndex);
