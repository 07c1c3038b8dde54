#pragma once

#include <vector>

namespace vandor {

class Shader;
class Texture;

// One pass of `shader` over the whole target texture: the inputs are bound on
// units 0, 1, ... with their sampler uniforms (Texture::getUniformName) set,
// and gl_TexCoord[0] holds the target's texel coordinates (0 to 1 on a 2-D
// target). Throws ErrorValue.
void drawPass(Shader& shader, const std::vector<Texture*>& inputs, Texture& target);

}  // namespace vandor
