#pragma once

#include <memory>
#include <string>

#include "core/MemAllocator.h"
#include "graph/RenderManager.h"

namespace kestrune_test {

// A render manager set up the way the decoder sets one up (GPU off, one
// processor, policies, early release, pool started) with the fixture and
// viewer plug-ins registered; its images come from `allocator`.
std::unique_ptr<RenderManager> makeCpuRenderManager(
    const Oxel::Memory::MemAllocator& allocator = Oxel::Memory::StandardMemAllocator());

// An ipgraph over root (Source, rows x columns of value) -> gain (Gain) ->
// view (Viewer).
std::string rootGainViewGraph(int rows, int columns, int value, const std::string& gain);

}  // namespace kestrune_test
