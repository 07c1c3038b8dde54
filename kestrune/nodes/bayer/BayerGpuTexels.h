#pragma once

#include <array>

#include "core/ErrorValue.h"

namespace vandor {
class Texture;
}  // namespace vandor

// The four texels of a 2x2 cell, (x 0, y 0), (x 1, y 0), (x 0, y 1), (x 1, y 1),
// each RGBA in 32-bit float.
using BayerCellTexels = std::array<std::array<float, 4>, 4>;

// Makes the texture a 2x2 RGBA float texture that repeats over the image with
// nearest sampling, so that a lookup at a texel coordinate halved picks the
// cell's texel of (x mod 2, y mod 2).
ErrorValue createTexelTexture(vandor::Texture& texture);
