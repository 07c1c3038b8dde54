#pragma once

#include <memory>

#include "graph/RenderManager.h"

namespace kestrune_test {

// A render manager set up as the decoder sets one up (GPU off, policies, early
// release, pool started, logger off) with the node plug-ins of the decoder's graphs: the
// Bayer, camera-curve, colour, look and viewer plug-ins, and stand-ins for the
// image input, downscale and resize types, which declare those types'
// parameters, ports and versions and pass images through unchanged.
std::unique_ptr<RenderManager> makeDecoderRenderManager();

}  // namespace kestrune_test
