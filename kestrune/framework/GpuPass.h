#pragma once

#include <vector>

namespace vandor {

class Shader;
class Texture;

// The sampler that GPU node shaders read their input image through.
constexpr const char* kImageSampler = "u_sImage";

// One pass of `shader` over the whole target texture: the inputs are bound on
// units 0, 1, ...; the sampler kImageSampler reads unit 0, and the samplers of
// further units are the shader owner's to set. gl_TexCoord[0] holds the
// target's texel coordinates (0 to 1 on a 2-D target). Throws ErrorValue.
void drawPass(Shader& shader, const std::vector<Texture*>& inputs, Texture& target);

}  // namespace vandor
