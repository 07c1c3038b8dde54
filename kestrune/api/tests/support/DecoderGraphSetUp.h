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

// The stand-ins one at a time, as plug-in rows of an image handler; the empty
// one offers no type.
NodePluginInterface* makeImageInputStandIn();
NodePluginInterface* makeDownScaleStandIn();
NodePluginInterface* makeResizeStandIn();
NodePluginInterface* makeEmptyStandIn();

}  // namespace kestrune_test
