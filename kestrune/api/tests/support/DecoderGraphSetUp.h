#pragma once

#include <memory>

#include "graph/RenderManager.h"

namespace kestrune_test {

// A render manager set up as the decoder sets one up (GPU off, policies, early
// release, pool started, logger off) with the library's node plug-ins, in the
// decoder's order.
std::unique_ptr<RenderManager> makeDecoderRenderManager();

}  // namespace kestrune_test
